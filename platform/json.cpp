#include "platform/json.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace platform {
namespace {

void writeString(std::string& out, std::string_view text) {
  constexpr std::string_view kEscaped = "\"\\\b\f\n\r\t";
  constexpr std::string_view kEscapeLetters = "\"\\bfnrt";
  const auto plain = [](char c) { return static_cast<unsigned char>(c) >= ' ' && c != '"' && c != '\\'; };
  out += '"';
  // Runs of plain bytes go in at once; only the others are looked at one by one.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size() && plain(text[end])) ++end;
    out.append(text, at, end - at);
    if (end == text.size()) break;
    const char c = text[end];
    if (const std::size_t escape = kEscaped.find(c); escape != std::string_view::npos) {
      out += {'\\', kEscapeLetters[escape]};
    } else {
      out += {'\\', 'u', '0', '0', static_cast<char>('0' + c / 16), "0123456789abcdef"[c % 16]};
    }
    at = end + 1;
  }
  out += '"';
}

void startLine(std::string& out, std::size_t depth) { out.append(1, '\n').append(2 * depth, ' '); }

}  // namespace

// A member's name or an element's index.
struct Json::PathStep {
  std::string_view name;
  std::optional<std::size_t> index;

  // Takes the first step off a path; nothing when the path is malformed there.
  static std::optional<PathStep> take(std::string_view& path) {
    PathStep step;
    if (path.front() == '[') {
      const std::size_t close = path.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      const auto [end, error] = std::from_chars(&path[1], &path[close], step.index.emplace());
      if (error != std::errc() || end != &path[close]) return std::nullopt;
      path.remove_prefix(close + 1);
    } else {
      step.name = path.substr(0, path.find_first_of(".["));
      if (step.name.empty()) return std::nullopt;
      path.remove_prefix(step.name.size());
    }
    if (path.starts_with('.')) path.remove_prefix(1);
    return step;
  }
};

Json::Json(const Json& other) : kind_(other.kind_), text_(other.text_), names_(other.names_) {
  for (const auto& value : other.children_) addChild(*value);
}

Json& Json::operator=(Json other) noexcept {
  kind_ = other.kind_;
  text_ = std::move(other.text_);
  names_ = std::move(other.names_);
  children_ = std::move(other.children_);
  return *this;
}

// Null turns into whichever container its first use asks for.
void Json::become(Kind container) {
  if (kind_ == Kind::Null) kind_ = container;
  if (kind_ != container) throw JsonError(container == Kind::Array ? "not a JSON array" : "not a JSON object");
}

Json& Json::addChild(Json value) { return *children_.emplace_back(std::make_unique<Json>(std::move(value))); }

Json& Json::append(std::string name, Json value) {
  become(Kind::Object);
  names_.push_back(std::move(name));
  return addChild(std::move(value));
}

Json& Json::append(Json value) {
  become(Kind::Array);
  return addChild(std::move(value));
}

Json* Json::child(const PathStep& step) const {
  if (step.index) return kind_ == Kind::Array && *step.index < size() ? children_[*step.index].get() : nullptr;
  const auto found = std::ranges::find(names_, step.name);
  return found == names_.end() ? nullptr : children_[static_cast<std::size_t>(found - names_.begin())].get();
}

Json& Json::childMadeOnDemand(const PathStep& step) {
  if (Json* existing = child(step)) return *existing;
  if (!step.index) return append(std::string(step.name), Json());
  become(Kind::Array);
  while (size() <= *step.index) addChild(Json());
  return *children_.back();
}

Json& Json::set(std::string_view path, Json value) {
  Json* node = this;
  for (std::string_view rest = path; !rest.empty();) {
    const auto step = PathStep::take(rest);
    if (!step) throw JsonError("malformed JSON path " + std::string(path));
    node = &node->childMadeOnDemand(*step);
  }
  return *node = std::move(value);
}

const Json* Json::find(std::string_view path) const {
  const Json* node = this;
  while (node != nullptr && !path.empty()) {
    const auto step = PathStep::take(path);
    node = step ? node->child(*step) : nullptr;
  }
  return node;
}

std::string Json::text(std::string_view path) const {
  const Json* node = find(path);
  if (node == nullptr) return {};
  return node->kind_ == Kind::String ? node->text_ : node->compact();
}

std::size_t Json::count(std::string_view path) const {
  const Json* node = find(path);
  return node != nullptr && node->kind_ == Kind::Array ? node->size() : 0;
}

std::string Json::compact() const {
  std::string out;
  write(out, false, 0);
  return out;
}

std::string Json::indented() const {
  // Documents of a kind come in much the same size: the last one's saves growing the text step by step.
  static thread_local std::size_t lastSize = 0;
  std::string out;
  out.reserve(lastSize);
  write(out, true, 0);
  lastSize = out.size();
  return out;
}

void Json::reserve(std::size_t count) {
  if (kind_ == Kind::Object) names_.reserve(count);
  children_.reserve(count);
}

void Json::write(std::string& out, bool indent, std::size_t depth) const {
  if (kind_ == Kind::String) return writeString(out, text_);
  const bool isObject = kind_ == Kind::Object;
  if (!isObject && kind_ != Kind::Array) {
    out += text_;
    return;
  }
  out += isObject ? '{' : '[';
  for (std::size_t i = 0; i < size(); ++i) {
    if (i > 0) out += ',';
    if (indent) startLine(out, depth + 1);
    if (isObject) {
      writeString(out, names_[i]);
      out += indent ? ": " : ":";
    }
    children_[i]->write(out, indent, depth + 1);
  }
  if (indent && size() > 0) startLine(out, depth);
  out += isObject ? '}' : ']';
}

}  // namespace platform
