#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavo {

// Edits an INI-style settings file in place: the whole file is a list of lines, single
// key=value lines are changed or added, and everything else (comments, blank lines, order,
// spelling) stays as it was. Plain files are 8-bit text lines written with CR LF; a file
// whose first bytes are "zar" is one compressed data block (from byte 0), one beginning
// with "ZAR" is that marker followed by the block (from byte 3). A compressed file is saved
// as the plain block, from byte 0.
//
// Sections and keys as this class sees them: a header is a line beginning with "[" that
// equals "[" + name + "]" in any case, with nothing trimmed; a key line of a section is a
// line up to the next line beginning with "[", its key the text up to and including its
// first "=", matched in any case against the name + "=".
//
// Saving writes a new file beside the old one and renames it over it, so an interrupted
// save never leaves half a file.
class TIniFile2 {
  public:
    // Reads the whole file (nothing when the name is empty or the file is missing).
    explicit TIniFile2(std::string fileName);
    // Saves when loaded, modified and named.
    ~TIniFile2();
    TIniFile2(const TIniFile2&) = delete;
    TIniFile2& operator=(const TIniFile2&) = delete;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, std::int64_t value);
    // Writes the lines back; false (silently) when writing fails, false after the notice
    // for a read-only file, false (logged) for a file whose compressed content could not be
    // read, so that it is not overwritten by what little was read.
    bool UpdateFile();

    const std::string& FileName() const { return fileName_; }
    bool Modified() const { return modified_; }
    const std::vector<std::string>& Lines() const { return lines_; }

    // The file is (to be) stored as a compressed data block.
    bool Compressed = false;

    // How the new file replaces the old one; rename(2) unless a test interrupts it.
    std::function<bool(const std::string& from, const std::string& to)> ReplaceFile;

  private:
    int FindSection(const std::string& section);
    void Load();
    void TakeText(std::string_view text);
    bool SaveBytes(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> Content() const;

    std::string cachedSection_;
    std::string fileName_;
    bool loaded_ = false;
    bool modified_ = false;
    int cachedIndex_ = -1;
    std::vector<std::string> lines_;
    bool unreadable_ = false;  // claimed to be compressed, but did not unpack
};

}  // namespace tavo
