// Helpers that build the JSON messages of the public insurer's online claiming, on the JSON document of the
// exporters. Each adds at the end of the object or array it is given.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json.h"
#include "xbase/value.h"

namespace runtime {

class Context;

// An empty array or object member under the name, or an empty object at the end of the array; each returns it.
platform::Json& vaddArrayItem(platform::Json& object, std::string name);
platform::Json& vaddObj(platform::Json& array);
platform::Json& vaddObjName(platform::Json& object, std::string name);

bool vaddItemNumber(platform::Json& object, std::string name, double value);

// The members "id", "medicalEventDate" and "medicalEventTime", with the texts as they are.
bool vaddDetail(platform::Json& object, std::string_view id, std::string_view eventDate, std::string_view eventTime);

// A string member for each pair of a name and a value that are both not empty: a number in plain decimals, a true
// logical as "Y", a date in the program's format, a text as it is. A false logical therefore adds nothing.
bool vaddItem(const Context& ctx, platform::Json& object, std::initializer_list<std::pair<xb::Value, xb::Value>> pairs);

// "+05:30" of 330 minutes, "-10:00" of -600; a text counts as the number it begins with; anything else "+00:00".
std::string GetTimeZone2(const xb::Value& minutes);

// A sign and two characters of the number: "+03" of 3, "-12" of -12, "+1." of 1.5; anything but a number or a
// text "00".
std::string vNumberSideSymbol(const xb::Value& number);

// Whether any of the values is not empty.
bool vFindItem(std::initializer_list<xb::Value> values = {});

// The online-claiming version of the current location, from vHIC; an empty one becomes "W1", in the row too when its
// lock comes within 3 seconds.
std::string vMedicareVer(Context& ctx);

}  // namespace runtime
