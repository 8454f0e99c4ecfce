// Tracing of the machine's devices, for a developer who wants to see what a device does:
// each traced device's port accesses and notable events, one line each, named by the
// device ("dma: out 0Bh = 47h", "scanner: line of 100 bytes delivered"). Accesses to ports
// that no device decodes are traced under "ports".
//
// Tracing is off unless asked for. Off, it costs nothing the program would notice: the
// port bus has no observer, so its accesses take their usual paths, and a device's log is
// a null pointer that the rare places which tell of an event look at.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The machine's devices as the trace names them.
enum class Device : std::uint8_t {
    Ports,     // accesses that no device decodes
    Vga,       // the VGA adapter and the video BIOS
    Dma,       // the 8237 DMA controller
    Pit,       // channel 2 of the interval timer and port 61h: the speaker
    Keyboard,  // the keys and shift states the machine takes, and the BIOS's answers
    Mouse,     // mouse motion and the driver's answers
    Scanner,   // the hand scanner's card
    Dos,       // the DOS services on files and directories
    Speech,    // the speech device MLUV
    Camera,    // the camera card
};
inline constexpr int DeviceCount = 10;

// A set of devices, one bit each.
using DeviceSet = std::uint32_t;
constexpr DeviceSet deviceBit(Device device) { return DeviceSet{1} << static_cast<int>(device); }
inline constexpr DeviceSet AllDevices = (DeviceSet{1} << DeviceCount) - 1;

std::string_view deviceName(Device device);
// The device of that name, or none.
std::optional<Device> deviceNamed(std::string_view name);
// The names of all devices, separated by ", ".
std::string deviceNames();

class DeviceTrace;

// What one device tells the trace: null unless that device is traced.
class DeviceLog {
public:
    DeviceLog() = default;
    explicit operator bool() const { return trace_ != nullptr; }
    // One line in printf's manner, after the device's name.
    void operator()(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    friend class DeviceTrace;
    DeviceLog(const DeviceTrace* trace, Device device) : trace_(trace), device_(device) {}
    const DeviceTrace* trace_ = nullptr;
    Device device_ = Device::Ports;
};

class DeviceTrace {
public:
    // Receives each line without its line end.
    using Sink = std::function<void(std::string_view line)>;

    // Traces `devices` into `sink`; with no sink, into standard error.
    DeviceTrace(DeviceSet devices, Sink sink);

    bool traces(Device device) const { return (devices_ & deviceBit(device)) != 0; }
    bool any() const { return devices_ != 0; }
    DeviceLog log(Device device) const { return traces(device) ? DeviceLog(this, device) : DeviceLog(); }

    // "NAME: TEXT".
    void write(Device device, std::string_view text) const;

private:
    DeviceSet devices_;
    Sink sink_;
};

}  // namespace pc
