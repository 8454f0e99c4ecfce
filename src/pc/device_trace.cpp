/*
 * Formats a device's printf-style message, puts the device's name before it and hands the line to
 * a sink, or to stderr when there is none. One table of names serves both these lines and the
 * lookup of a device by name.
 */
#include "pc/device_trace.h"

#include <cstdarg>
#include <cstdio>

namespace pc {

namespace {

// Indexed by the Device value, so the order must match the enum's.
constexpr std::string_view Names[DeviceCount] = {
    "ports", "vga", "dma", "pit", "keyboard", "mouse", "scanner", "dos", "speech", "camera",
};

}  // namespace

std::string_view deviceName(Device device) { return Names[static_cast<int>(device)]; }

std::optional<Device> deviceNamed(std::string_view name) {
    for (int i = 0; i < DeviceCount; ++i) {
        if (Names[i] == name) return static_cast<Device>(i);
    }
    return std::nullopt;
}

std::string deviceNames() {
    std::string names;
    for (const std::string_view name : Names) {
        if (!names.empty()) names += ", ";
        names += name;
    }
    return names;
}

void DeviceLog::operator()(const char* format, ...) const {
    if (!trace_) return;
    // Holds 511 characters and the closing zero; vsnprintf cuts off longer messages.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    trace_->write(device_, text);
}

DeviceTrace::DeviceTrace(DeviceSet devices, Sink sink)
    : devices_(devices & AllDevices), sink_(std::move(sink)) {}

void DeviceTrace::write(Device device, std::string_view text) const {
    std::string line(deviceName(device));
    line += ": ";
    line += text;
    // A sink gets the line without a newline; only the stderr path adds one.
    if (sink_) {
        sink_(line);
        return;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace pc
