// The printer commands of a job go to the PAPPL device the job was given.
#ifndef ORVEL_PRINTER_APP_DEVICE_SINK_H
#define ORVEL_PRINTER_APP_DEVICE_SINK_H

#include "byte_sink.h"

#include <pappl/pappl.h>

class DeviceSink : public ByteSink {
  public:
    explicit DeviceSink(pappl_device_t* device) : device_(device) {}
    bool Write(const unsigned char* bytes, size_t count) override;

  private:
    pappl_device_t* device_;
};

#endif
