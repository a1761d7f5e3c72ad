#include "json.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace inkforge {
namespace {

// Positions of an object's keys by hash. A small object is searched directly; a large one
// through this table, so reading n keys stays linear.
class KeyIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Records `position` (whose key is `key_at(position)`) and returns kNone, or returns the
  // position of an equal key recorded before.
  template <class KeyAt>
  std::size_t insert(std::size_t position, KeyAt&& key_at) {
    if ((used_ + 1) * 2 > slots_.size()) grow(key_at);
    std::string_view key = key_at(position);
    for (std::size_t i = slot_of(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == 0) {
        slots_[i] = position + 1;
        ++used_;
        return kNone;
      }
      if (key_at(slots_[i] - 1) == key) return slots_[i] - 1;
    }
  }

 private:
  std::size_t slot_of(std::string_view key) const {
    return std::hash<std::string_view>{}(key) & (slots_.size() - 1);
  }

  template <class KeyAt>
  void grow(KeyAt& key_at) {
    std::vector<std::size_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 32 : old.size() * 2, 0);
    for (std::size_t entry : old) {
      if (entry == 0) continue;
      std::size_t i = slot_of(key_at(entry - 1));
      while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = entry;
    }
  }

  std::vector<std::size_t> slots_;
  std::size_t used_ = 0;
};

// Builds the document from the library's SAX events. Members of an open object are
// gathered in order and moved into it when it closes (the ordered object searches linearly
// on insert); strings are taken over from the lexer rather than copied; nesting stops at
// kMaxJsonDepth, so no later copy, dump or destruction of the value can exhaust the stack.
class Builder {
 public:
  explicit Builder(bool strict) : strict_(strict) {}

  bool null() { return place(Json(nullptr)); }
  bool boolean(bool value) { return place(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return place(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return place(Json(value)); }
  bool number_float(Json::number_float_t value, const std::string&) { return place(Json(value)); }
  bool string(std::string& value) { return place(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return place(Json(std::move(value))); }

  bool start_object(std::size_t) { return open(Json::object(), true); }
  bool start_array(std::size_t) { return open(Json::array(), false); }

  bool key(std::string& key) {
    Frame& top = frames_.back();
    top.members.emplace_back(std::move(key), nullptr);
    std::size_t position = top.members.size() - 1;
    std::size_t earlier = find_earlier(top, position);
    top.target = position;
    if (earlier == KeyIndex::kNone) return true;
    if (strict_) return stop("duplicate key \"" + top.members.back().first + "\"");
    // The library's own reading: the first place, the last value.
    top.members.pop_back();
    top.target = earlier;
    return true;
  }

  bool end_object() {
    Frame& top = frames_.back();
    auto& object = top.slot->get_ref<Json::object_t&>();
    object.reserve(top.members.size());
    for (auto& [name, value] : top.members) object.emplace_back(std::move(name), std::move(value));
    frames_.pop_back();
    return true;
  }
  bool end_array() {
    frames_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    return stop(e.what());
  }

  Result<Json> result() && {
    if (error_) return Error{std::move(*error_)};
    return std::move(root_);
  }

 private:
  struct Frame {
    Json* slot;
    bool object;
    std::vector<std::pair<std::string, Json>> members;
    std::size_t target = 0;  // the member the next value belongs to
    KeyIndex index;
  };

  static constexpr std::size_t kDirectSearch = 8;

  std::size_t find_earlier(Frame& top, std::size_t position) {
    auto key_at = [&top](std::size_t i) -> std::string_view { return top.members[i].first; };
    if (position < kDirectSearch) {
      for (std::size_t i = 0; i < position; ++i) {
        if (top.members[i].first == top.members[position].first) return i;
      }
      return KeyIndex::kNone;
    }
    if (position == kDirectSearch) {
      for (std::size_t i = 0; i < position; ++i) (void)top.index.insert(i, key_at);
    }
    return top.index.insert(position, key_at);
  }

  Json* slot_for(Json&& value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& top = frames_.back();
    if (top.object) {
      Json& member = top.members[top.target].second;
      member = std::move(value);
      return &member;
    }
    auto& items = top.slot->get_ref<Json::array_t&>();
    items.push_back(std::move(value));
    return &items.back();
  }

  bool place(Json&& value) {
    slot_for(std::move(value));
    return true;
  }

  bool open(Json&& container, bool object) {
    if (frames_.size() >= kMaxJsonDepth) {
      return stop("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
    Json* slot = slot_for(std::move(container));
    frames_.push_back(Frame{slot, object, {}, 0, {}});
    return true;
  }

  bool stop(std::string message) {
    if (!error_) error_ = std::move(message);
    return false;
  }

  bool strict_;
  Json root_;
  std::vector<Frame> frames_;
  std::optional<std::string> error_;
};

Result<Json> parse_with(std::string_view text, bool strict) {
  Builder builder(strict);
  try {
    Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const Json::exception& e) {
    return Error{e.what()};
  }
  return std::move(builder).result();
}

}  // namespace

std::string dump_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string dump_compact(const Json& value) {
  // A reply that carries a whole file is one long string at the top or one level down:
  // reserving for it spares the doublings (and their copies) of a growing output.
  std::size_t hint = value.is_string() ? value.get_ref<const std::string&>().size() : 0;
  if (value.is_structured()) {
    for (const Json& member : value) {
      if (member.is_string()) hint += member.get_ref<const std::string&>().size();
    }
  }
  std::string out;
  out.reserve(hint + 64);
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(value, false, false, 0);
  return out;
}

Result<Json> parse_lenient(std::string_view text) { return parse_with(text, false); }

Result<Json> parse_strict(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return Error{"syntax error at line 1, column 1: unexpected byte-order mark"};
  }
  return parse_with(text, true);
}

}  // namespace inkforge
