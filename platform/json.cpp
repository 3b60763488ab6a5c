#include "platform/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace platform {
namespace {

// The bytes that a JSON string cannot hold as they are: controls, the quote and the backslash.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> escaped{};
  for (unsigned c = 0; c < ' '; ++c) escaped[c] = true;
  escaped['"'] = escaped['\\'] = true;
  return escaped;
}();

// Whether any of eight bytes is a control, a quote or a backslash: a byte below 0x20, or one that is 0 once xored
// with the quote or the backslash. Bytes above 127 never count. A word that has one may also report bytes after it,
// which is why it is only a sign to look at the word's bytes one by one.
constexpr bool anyEscaped(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  const auto anyBelow = [](std::uint64_t w, std::uint64_t n) { return (w - kOnes * n) & ~w & kHighs; };
  return (anyBelow(word, ' ') | anyBelow(word ^ (kOnes * '"'), 1) | anyBelow(word ^ (kOnes * '\\'), 1)) != 0;
}

// Where the run of bytes that go in as they are ends, from `at` on.
std::size_t plainRunEnd(std::string_view text, std::size_t at) {
  for (std::uint64_t word; at + sizeof word <= text.size(); at += sizeof word) {
    std::memcpy(&word, text.data() + at, sizeof word);
    if (anyEscaped(word)) break;
  }
  while (at < text.size() && !kEscaped[static_cast<unsigned char>(text[at])]) ++at;
  return at;
}

}  // namespace

// The text being written, with room made ahead of it, so that each piece goes in with a plain copy and a short one
// byte by byte. The string's size runs ahead of the text until `finish`.
class Json::Output {
 public:
  explicit Output(std::string& out) : out_(out), used_(out.size()) {}

  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void put(std::string_view piece) {
    if (piece.empty()) return;
    std::memcpy(room(piece.size()), piece.data(), piece.size());
    used_ += piece.size();
  }
  void putString(std::string_view text);
  void startLine(std::size_t depth);
  void finish() { out_.resize(used_); }

 private:
  char* room(std::size_t count) {
    if (out_.size() - used_ < count) [[unlikely]] grow(count);
    return out_.data() + used_;
  }
  [[gnu::noinline]] void grow(std::size_t count) {
    out_.resize(std::max({out_.capacity(), 2 * out_.size(), used_ + count}));
  }

  std::string& out_;
  std::size_t used_;
};

void Json::Output::putString(std::string_view text) {
  constexpr std::string_view kNamed = "\"\\\b\f\n\r\t";
  constexpr std::string_view kNamedLetters = "\"\\bfnrt";
  // Runs of plain bytes go in at once; only the others are looked at one by one. Text without any, the most of it,
  // goes in with its quotes in one piece.
  std::size_t end = plainRunEnd(text, 0);
  if (end == text.size()) {
    char* to = room(text.size() + 2);
    to[0] = '"';
    std::memcpy(to + 1, text.data(), text.size());
    to[text.size() + 1] = '"';
    used_ += text.size() + 2;
    return;
  }
  put('"');
  for (std::size_t at = 0;; end = plainRunEnd(text, at)) {
    put(text.substr(at, end - at));
    if (end == text.size()) break;
    const char c = text[end];
    if (const std::size_t escape = kNamed.find(c); escape != std::string_view::npos) {
      put('\\');
      put(kNamedLetters[escape]);
    } else {
      const char code[] = {'\\', 'u', '0', '0', static_cast<char>('0' + c / 16), "0123456789abcdef"[c % 16]};
      put(std::string_view(code, sizeof code));
    }
    at = end + 1;
  }
  put('"');
}

void Json::Output::startLine(std::size_t depth) {
  // A line end and the indentation of the usual depths in one piece.
  static constexpr std::string_view kLineStarts =
      "\n                                                                ";
  const std::size_t length = 1 + 2 * depth;
  if (length <= kLineStarts.size()) return put(kLineStarts.substr(0, length));
  put('\n');
  for (std::size_t blank = 0; blank < 2 * depth; ++blank) put(' ');
}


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
  reserve(other.size());
  for (const Json* value : other.children_) addChild(Json(*value));
}

Json::Json(Json&& other) noexcept
    : kind_(other.kind_),
      text_(std::move(other.text_)),
      names_(std::move(other.names_)),
      children_(std::move(other.children_)),
      blocks_(std::move(other.blocks_)),
      next_(std::exchange(other.next_, nullptr)),
      spare_(std::exchange(other.spare_, 0)) {
  other.children_.clear();
  other.names_.clear();
}

Json& Json::operator=(const Json& other) {
  if (this != &other) *this = Json(other);
  return *this;
}

// The blocks given up may hold `other` itself, which is therefore taken apart before they go.
Json& Json::operator=(Json&& other) noexcept {
  if (this == &other) return *this;
  Json taken(std::move(other));
  std::swap(kind_, taken.kind_);
  std::swap(text_, taken.text_);
  std::swap(names_, taken.names_);
  std::swap(children_, taken.children_);
  std::swap(blocks_, taken.blocks_);
  std::swap(next_, taken.next_);
  std::swap(spare_, taken.spare_);
  return *this;
}

// Null turns into whichever container its first use asks for.
void Json::become(Kind container) {
  if (kind_ == Kind::Null) kind_ = container;
  if (kind_ != container) throw JsonError(container == Kind::Array ? "not a JSON array" : "not a JSON object");
}

Json::~Json() {
  for (Json* child : children_) std::destroy_at(child);
}

void Json::addBlock(std::size_t count) {
  blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(count * sizeof(Json)));
  next_ = blocks_.back().get();
  spare_ = count;
}

Json& Json::addChild(Json&& value) {
  // Each new block has room for as many as there are already, so a long array takes few of them.
  if (spare_ == 0) addBlock(std::max<std::size_t>(children_.size(), 4));
  Json*& listed = children_.emplace_back(nullptr);  // before it is made, so that nothing made is left unlisted
  listed = std::construct_at(reinterpret_cast<Json*>(next_), std::move(value));
  next_ += sizeof(Json);
  --spare_;
  return *listed;
}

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
  if (step.index) return kind_ == Kind::Array && *step.index < size() ? children_[*step.index] : nullptr;
  const auto found = std::ranges::find(names_, step.name);
  return found == names_.end() ? nullptr : children_[static_cast<std::size_t>(found - names_.begin())];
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
  Output output(out);
  write(output, false, 0);
  output.finish();
  return out;
}

std::string Json::indented() const {
  // Documents of a kind come in much the same size: the last one's saves growing the text step by step.
  static thread_local std::size_t lastSize = 0;
  std::string out;
  out.reserve(lastSize);
  Output output(out);
  write(output, true, 0);
  output.finish();
  lastSize = out.size();
  return out;
}

void Json::reserve(std::size_t count) {
  if (kind_ == Kind::Object) names_.reserve(count);
  children_.reserve(count);
  if (count > children_.size() + spare_) addBlock(count - children_.size());
}

void Json::write(Output& out, bool indent, std::size_t depth) const {
  if (kind_ == Kind::String) return out.putString(text_);
  const bool isObject = kind_ == Kind::Object;
  if (!isObject && kind_ != Kind::Array) return out.put(kind_ == Kind::Null ? std::string_view("null") : text_);
  out.put(isObject ? '{' : '[');
  for (std::size_t i = 0; i < size(); ++i) {
    if (i > 0) out.put(',');
    if (indent) out.startLine(depth + 1);
    if (isObject) {
      out.putString(names_[i]);
      out.put(std::string_view(": ", indent ? 2 : 1));
    }
    const Json& value = *children_[i];
    if (value.kind_ == Kind::String) {
      out.putString(value.text_);
    } else {
      value.write(out, indent, depth + 1);
    }
  }
  if (indent && size() > 0) out.startLine(depth);
  out.put(isObject ? '}' : ']');
}

}  // namespace platform
