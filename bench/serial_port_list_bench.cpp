#include "link/serial_port_list.h"
#include "tests/support/fake_device_tree.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace vesta::link;

void reportPorts(benchmark::State& state, const SerialPortList& ports) {
    state.counters["ports"] = static_cast<double>(ports.size());
}

// What the port box costs when it gets the focus: the list of this machine's own tree.
void listThisComputersPorts(benchmark::State& state) {
    SerialPortList ports;
    for (auto _ : state) {
        ports = listSystemSerialPorts();
        benchmark::DoNotOptimize(ports);
    }
    reportPorts(state, ports);
}
BENCHMARK(listThisComputersPorts);

// A busy machine's tree of 50 serial entries: 10 boards under both their stable and their
// kernel names, 10 ACM boards, and 20 ttyS of which 16 are the 8250 driver's placeholders,
// each with its sysfs entry to read; beside them the 64 virtual consoles every /dev holds.
void listFiftySerialEntries(benchmark::State& state) {
    vesta::test::FakeDeviceTree tree;
    if (!tree.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (int n = 0; n < 10; ++n) {
        const std::string usb = "ttyUSB" + std::to_string(n);
        tree.addDevice(usb);
        tree.addStableName("usb-FTDI_FT232R_USB_UART_A5028" + std::to_string(n) + "BI-if00-port0",
                           "../../" + usb);
        tree.addDevice("ttyACM" + std::to_string(n));
    }
    for (int n = 0; n < 20; ++n) {
        tree.addSerialTty("ttyS" + std::to_string(n), n < 4 ? 4 : 0);
    }
    for (int n = 0; n < 64; ++n) {
        tree.addDevice("tty" + std::to_string(n));
    }
    SerialPortList ports;
    for (auto _ : state) {
        ports = listDevicePorts(tree.root());
        benchmark::DoNotOptimize(ports);
    }
    reportPorts(state, ports);
    if (ports.size() != 34) {
        state.SkipWithError("the tree did not list as built");
    }
}
BENCHMARK(listFiftySerialEntries);

} // namespace
