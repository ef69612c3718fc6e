// Bluetooth RFCOMM link: found by the printer's device name, opened by SetInit for kind 5.
#ifndef ORVEL_SDK_BLUETOOTH_LINK_H
#define ORVEL_SDK_BLUETOOTH_LINK_H

// 0 connected (socket in m_DevPort), 1 failed.
int connectBluetooth();

#endif
