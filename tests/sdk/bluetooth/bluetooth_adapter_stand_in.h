// A stand-in for the Bluetooth adapter, linked into the test executable and exported from it,
// so that the SDK's calls of hci_get_route, hci_open_dev, hci_inquiry, hci_read_remote_name and,
// for the Bluetooth address family only, socket and connect come here. It serves a scripted list
// of devices; a connect to a device that accepts gives one end of a socket pair as the RFCOMM
// link, whose other end the test hands to a stand-in printer.
#ifndef ORVEL_TESTS_BLUETOOTH_ADAPTER_STAND_IN_H
#define ORVEL_TESTS_BLUETOOTH_ADAPTER_STAND_IN_H

#include <string>
#include <sys/socket.h>
#include <vector>

struct ScriptedDevice {
    std::string address; // "AA:BB:CC:DD:EE:FF"
    std::string name;
    bool nameReadable = true;
    int connectError = 0;       // errno a connect fails with; 0 accepts it
    int linkType = SOCK_STREAM; // SOCK_SEQPACKET keeps every write call as one record
};

struct AdapterScript {
    bool realLibrary = false; // pass every call on to libbluetooth and the C library
    int routeError = 0;       // errno with which each call fails; 0 succeeds
    int openError = 0;
    int inquiryError = 0;
    int socketError = 0;
    std::vector<ScriptedDevice> devices;
};

// What the SDK asked for.
struct AdapterLog {
    int routeCalls = 0;
    bool routeAddressNull = true;
    int openedAdapter = -1;
    int inquiryCalls = 0;
    int inquiryAdapter = -1, inquiryLength = -1, inquiryMostResponses = -1;
    bool inquiryLapNull = true;
    long inquiryFlags = -1;
    std::vector<std::string> nameRequests; // addresses, in order
    bool namesOnHciSocket = true;
    int nameLength = -1, nameTimeout = -1;
    int socketCalls = 0;
    int socketType = -1, socketProtocol = -1;
    int connectCalls = 0;
    std::string connectAddress;
    int connectChannel = -1;
};

constexpr int kStandInAdapter = 2;

// Replaces the script and clears the log; closes a peer end nobody took.
void ScriptAdapter(const AdapterScript& script);
const AdapterLog& AdapterCalls();
// The far end of the last connected link (the caller owns it), or -1.
int TakePeerEnd();

#endif
