/*
 * Describes a listed serial device in two forms: one readable line, or one JSON object. Both take
 * the port or address to recommend from DeviceTarget, so the two forms agree. The text form passes
 * the device's names through PrintableName, while the JSON form hands them over as they are.
 * ListLines puts a counted heading above the readable lines.
 */
#include "tools/scale-probe/device_report.h"

#include "driver/weighing_outcome.h"
#include "tools/scale-probe/json_text.h"

namespace corvane::tools::scale_probe {
namespace {

std::string Quoted(const std::string& text) {
  return "\"" + corvane::driver::PrintableName(text) + "\"";
}

// `USB 0403:6001 "FTDI" "FT232R USB UART", serial "A50285BI"`.
std::string UsbText(const corvane::platform::UsbIdentity& usb) {
  std::string out = "USB " + corvane::driver::PrintableName(usb.vendorId) +
                    ":" + corvane::driver::PrintableName(usb.productId);
  // Either name may be empty, and is then left out, so no empty pair of quotes appears. The order
  // is fixed: manufacturer, then product.
  for (const std::string* name : {&usb.manufacturer, &usb.product}) {
    if (!name->empty()) {
      out += " " + Quoted(*name);
    }
  }
  if (!usb.serial.empty()) {
    out += ", serial " + Quoted(usb.serial);
  }
  return out;
}

std::string UsbJson(const corvane::platform::UsbIdentity& usb) {
  // An empty string means the name is absent, which the JSON shows as null rather than "".
  const auto orNull = [](const std::string& text) {
    return text.empty() ? std::nullopt : std::optional(text);
  };
  return JsonObject()
      .Text("vendorId", usb.vendorId)
      .Text("productId", usb.productId)
      .TextOrNull("manufacturer", orNull(usb.manufacturer))
      .TextOrNull("product", orNull(usb.product))
      .TextOrNull("serial", orNull(usb.serial))
      .Written();
}

}  // namespace

ProbeTarget DeviceTarget(const ListedDevice& listed) {
  return listed.port
             ? ProbeTarget::Port(*listed.port)
             : ProbeTarget::DeviceAt(PreferredDevicePath(listed.device));
}

std::string DeviceLine(const ListedDevice& listed) {
  const corvane::platform::SerialDevice& device = listed.device;
  std::string out = corvane::driver::PrintableName(device.path) + ": ";
  if (device.usb) {
    out += UsbText(*device.usb);
  } else {
    // rfind with position 0 matches only at the start, so this is a prefix test: "COM3" gives "COM
    // port", "ttyS0" gives "serial port".
    out += device.name.rfind("COM", 0) == 0 ? "COM port" : "serial port";
  }
  if (!device.driver.empty()) {
    out += " (" + corvane::driver::PrintableName(device.driver) + ")";
  }
  for (const std::string& name : device.stableNames) {
    out += "; stays as " + corvane::driver::PrintableName(name);
  }
  return out + "; use " + TargetSetCall(DeviceTarget(listed));
}

std::string DeviceJson(const ListedDevice& listed) {
  const corvane::platform::SerialDevice& device = listed.device;
  // Each name is encoded before JsonArray gets it, as its elements are JSON texts already.
  std::vector<std::string> stable;
  for (const std::string& name : device.stableNames) {
    stable.push_back(JsonString(name));
  }
  const ProbeTarget target = DeviceTarget(listed);
  JsonObject object;
  object.Text("name", device.name)
      .Text("device", device.path)
      .Json("stableNames", JsonArray(stable))
      .TextOrNull("driver", device.driver.empty()
                                ? std::nullopt
                                : std::optional(device.driver))
      .Json("usb", device.usb ? UsbJson(*device.usb) : "null")
      .WholeOrNull("port", target.ByNumber()
                               ? std::optional<std::int64_t>(target.port)
                               : std::nullopt);
  // One of "port" and "address" is null and the other filled, so a reader of the JSON can tell
  // which to use.
  if (target.ByNumber()) {
    object.Null("address");
  } else {
    object.Text("address", target.address.path);
  }
  return object.Written();
}

std::vector<std::string> ListLines(const std::vector<ListedDevice>& devices) {
  if (devices.empty()) {
    // Stands alone, with no heading counting 0 above it.
    return {"No serial device found."};
  }
  std::vector<std::string> lines{
      std::to_string(devices.size()) +
      (devices.size() == 1 ? " serial device:" : " serial devices:")};
  for (const ListedDevice& listed : devices) {
    lines.push_back(DeviceLine(listed));
  }
  return lines;
}

}  // namespace corvane::tools::scale_probe
