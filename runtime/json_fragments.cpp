#include "runtime/json_fragments.h"

#include <array>
#include <charconv>
#include <cmath>

#include "platform/text.h"
#include "platform/whole_number.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace runtime {
namespace {

constexpr double kLockWait = 3;

// A number as plain decimal text: no blanks, no thousands separators, no exponent for the sizes of money and counts.
std::string vNtoC(double number) {
  if (!std::isfinite(number)) return "0";  // no number JSON can carry
  if (number == std::trunc(number) && std::abs(number) < 1e15) return std::to_string(static_cast<int64_t>(number));
  // The shortest fixed text of a double has at most 309 digits before the point and 17 significant ones after it.
  std::array<char, 400> text;
  const auto written = std::to_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
  if (written.ec != std::errc()) return "0";
  return std::string(text.data(), written.ptr);
}

std::string valueText(const Context& ctx, const xb::Value& value) {
  switch (value.kind()) {
    case xb::Value::Kind::Number:
      return vNtoC(value.number());
    case xb::Value::Kind::Logical:
      return "Y";  // a false one is empty and never gets here
    case xb::Value::Kind::Date:
      return xb::dtoc(value.date(), ctx.session.settings().dates);
    case xb::Value::Kind::DateTime:
      return xb::ttoc(value.dateTime(), ctx.session.settings().dates);
    default:
      return value.text();
  }
}

// A number, or a text read as one; nothing for anything else.
std::optional<double> numberOf(const xb::Value& value) {
  if (value.isNumber()) return value.number();
  if (value.isText()) return xb::val(value.text());
  return std::nullopt;
}

}  // namespace

platform::Json& vaddArrayItem(platform::Json& object, std::string name) {
  return object.append(std::move(name), platform::Json::array());
}

platform::Json& vaddObj(platform::Json& array) { return array.append(platform::Json::object()); }

platform::Json& vaddObjName(platform::Json& object, std::string name) {
  return object.append(std::move(name), platform::Json::object());
}

bool vaddItemNumber(platform::Json& object, std::string name, double value) {
  object.append(std::move(name), platform::Json::number(vNtoC(value)));
  return true;
}

bool vaddDetail(platform::Json& object, std::string_view id, std::string_view eventDate, std::string_view eventTime) {
  object.append("id", id);
  object.append("medicalEventDate", eventDate);
  object.append("medicalEventTime", eventTime);
  return true;
}

bool vaddItem(const Context& ctx, platform::Json& object,
              std::initializer_list<std::pair<xb::Value, xb::Value>> pairs) {
  for (const auto& [name, value] : pairs) {
    if (name.empty() || value.empty()) continue;
    object.append(valueText(ctx, name), valueText(ctx, value));
  }
  return true;
}

std::string GetTimeZone2(const xb::Value& minutes) {
  const std::optional<double> number = numberOf(minutes);
  if (!number) return "+00:00";
  const auto whole = platform::wholeNumber<int64_t>(std::abs(*number));
  return std::string(*number >= 0 ? "+" : "-") + xpadzero(whole / 60, 2) + ":" + xpadzero(whole % 60, 2);
}

std::string vNumberSideSymbol(const xb::Value& number) {
  const std::optional<double> value = numberOf(number);
  if (!value) return "00";
  std::string digits(platform::trim(xb::str(std::abs(*value), 10, 2)));
  if (digits.ends_with(".00")) digits.resize(digits.size() - 3);
  return std::string(*value < 0 ? "-" : "+") + xpadzero(digits, 2);
}

bool vFindItem(std::initializer_list<xb::Value> values) {
  for (const xb::Value& value : values) {
    if (!value.empty()) return true;
  }
  return false;
}

std::string vMedicareVer(Context& ctx) {
  const OnExit selection = keepSelection(ctx);
  const bool opened = !ctx.session.used("hic");
  if (opened) vopendb(ctx, "HIC", ctx.slocation_);
  xb::WorkArea& hic = ctx.session.area("hic");
  // The row may be another workstation's to change just now; the version is then only given, not stored.
  std::string version(platform::trim(hic.text("hicver")));
  if (version.empty()) {
    version = "W1";
    if (xlock(ctx, kLockWait, {}, "hic")) {
      if (xb::isBlank(hic.text("hicver"))) hic.replace("hicver", version);
      version = hic.trimmed("hicver");
      hic.unlock();
    }
  }
  if (opened) vclosedb(ctx, "hic");
  return version;
}

}  // namespace runtime
