/*
 * Turns the outcome of an unattended run into its JSON result file. MessageOf cuts a dialog
 * request's raw text at its first '|' to get the wording with its placeholders, then hashes that
 * wording into a stable id. RunResultJson lays out steps, messages and the log as one object, and
 * WriteRunResult replaces the target file with it.
 */
#include "unattended/run_result.h"

#include <cstdint>
#include <cstdio>

#include "foundation/json_text.h"
#include "platform/replace_file.h"
#include "unattended/step_printer.h"

namespace tavo {
namespace {

// FNV-1a over the wording: short, and the same on every machine and in every run.
std::string IdOf(const std::string& wording) {
    std::uint32_t hash = 2166136261u;
    for (const char c : wording) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // "M" and eight hex digits of a 32-bit value plus the terminator take ten bytes, so the
    // 16-byte buffer never truncates.
    char id[16];
    std::snprintf(id, sizeof id, "M%08x", static_cast<unsigned>(hash));
    return id;
}

}  // namespace

RunMessage MessageOf(const DialogRequest& request) {
    RunMessage message;
    // Without a '|', find returns npos and substr(0, npos) keeps the whole raw text, so a message
    // with no values is its own wording.
    message.wording = request.rawText.substr(0, request.rawText.find('|'));
    message.id = IdOf(message.wording);
    message.text = request.text;
    return message;
}

std::string RunResultJson(const RunReport& report) {
    JsonArray steps;
    for (const StepLine& line : report.steps)
        steps.Add(JsonObject()
                      .Text("state", StepStateWord(line.state))
                      .Text("text", line.caption)
                      .Close());
    JsonArray messages;
    for (const RunMessage& message : report.messages)
        messages.Add(JsonObject()
                         .Text("id", message.id)
                         .Text("wording", message.wording)
                         .Text("text", message.text)
                         .Close());
    JsonObject result;
    result.Number("format", 1)
        .Text("action", report.action)
        .Number("status", report.status)
        .Flag("changed", report.changed)
        .Raw("steps", steps.Close())
        .Raw("messages", messages.Close());
    if (report.log.empty())
        result.Null("log");
    else
        result.Text("log", report.log);
    return result.Close() + "\n";
}

bool WriteRunResult(const std::string& file, const RunReport& report) {
    return platform::ReplaceFileText(file, RunResultJson(report), 0600);
}

}  // namespace tavo
