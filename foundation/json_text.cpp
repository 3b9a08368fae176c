/*
 * Builds JSON text by concatenating strings, with no tree and no parsing. JsonString quotes and
 * escapes a text, while JsonObject and JsonArray add a comma before each element after the first
 * and wrap the collected body only when it is closed. Values handed in as JSON already (Raw, Add)
 * are inserted unchecked.
 */
#include "foundation/json_text.h"

#include <cstdio>

namespace tavo {

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x",
                                  static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

JsonObject& JsonObject::Field(std::string_view name, std::string_view json) {
    // No check against duplicate names: a second field with the same name is simply written again.
    if (!body_.empty()) body_ += ",";
    body_ += JsonString(name) + ":" + std::string(json);
    return *this;
}

JsonObject& JsonObject::Text(std::string_view name, std::string_view value) {
    return Field(name, JsonString(value));
}

JsonObject& JsonObject::Flag(std::string_view name, bool value) {
    return Field(name, value ? "true" : "false");
}

JsonObject& JsonObject::Number(std::string_view name, long long value) {
    return Field(name, std::to_string(value));
}

JsonObject& JsonObject::Null(std::string_view name) {
    return Field(name, "null");
}

JsonObject& JsonObject::Raw(std::string_view name, std::string_view json) {
    return Field(name, json);
}

// Like Field, separators are added only between elements, so an empty array closes as "[]".
JsonArray& JsonArray::Add(std::string_view json) {
    if (!body_.empty()) body_ += ",";
    body_ += json;
    return *this;
}

}  // namespace tavo
