#pragma once

// Windows only: the registry side of the serial-port list.

#include "link/serial_port_list.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace vesta::link {

// The ports under an open registry key laid out like HKLM\HARDWARE\DEVICEMAP\SERIALCOMM (one
// text value per port, named after the driver's device and holding the port's name; values of
// other types are passed over), together with the devices, as win32PortList makes the list.
SerialPortList listRegistryPorts(HKEY key, const std::vector<PortDevice>& devices = {});

// The present devices of the Ports class, as SetupAPI gives them, in its order.
std::vector<PortDevice> listPortDevices();

} // namespace vesta::link
