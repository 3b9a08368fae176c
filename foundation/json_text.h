#pragma once

#include <string>
#include <string_view>

namespace tavo {

// A JSON object written field by field, for the setup's machine-readable answers (its status,
// a run's result). Texts are UTF-8; quotes, backslashes and control characters are escaped,
// so no value can end a string or the object early.
class JsonObject {
  public:
    JsonObject& Text(std::string_view name, std::string_view value);
    JsonObject& Flag(std::string_view name, bool value);
    JsonObject& Number(std::string_view name, long long value);
    JsonObject& Null(std::string_view name);
    // A value that is JSON already (an object or an array made here).
    JsonObject& Raw(std::string_view name, std::string_view json);
    std::string Close() const { return body_.empty() ? "{}" : "{" + body_ + "}"; }

  private:
    JsonObject& Field(std::string_view name, std::string_view json);
    std::string body_;
};

// A JSON array of values that are JSON already.
class JsonArray {
  public:
    JsonArray& Add(std::string_view json);
    std::string Close() const { return "[" + body_ + "]"; }

  private:
    std::string body_;
};

// A text as a JSON string, with its quotes.
std::string JsonString(std::string_view text);

}  // namespace tavo
