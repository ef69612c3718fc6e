#include "connection/bluetooth_link.h"

// The Bluetooth link is not built yet: connecting fails and opens nothing.
int connectBluetooth() {
    return 1;
}
