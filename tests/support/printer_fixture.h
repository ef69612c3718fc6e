// A test whose SDK link is open, as a device file, to a fresh stand-in printer.
#ifndef ORVEL_TESTS_PRINTER_FIXTURE_H
#define ORVEL_TESTS_PRINTER_FIXTURE_H

#include "orvelprintsdk.h"
#include "stand_in_printer.h"

#include <gtest/gtest.h>

class PrinterOnDeviceFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SetDevname(ORVEL_LINK_DEVFILE, printer.path().c_str(), 0), 0);
        ASSERT_EQ(SetInit(), 0);
    }
    void TearDown() override { SetClose(); }
    StandInPrinter printer;
};

#endif
