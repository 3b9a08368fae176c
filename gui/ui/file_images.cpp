/*
 * Maps file names to picture indices of the directory chooser, and indices to standard icons of
 * the current style. FileImageIndex takes the text after the last ".", upper-cases its ASCII
 * letters and looks it up in a table built once from groups of kinds. FileImage turns an index
 * into a style icon; most indices fall back to a plain file icon.
 */
#include "gui/ui/file_images.h"

#include <QApplication>
#include <QStyle>
#include <map>

#include "gui/ui/drive_items.h"

namespace tavo {
namespace {

const std::map<std::string, int>& KindImages() {
    // Built on first use and kept. Each group string is split at blanks; a kind listed in two
    // groups would keep the later index.
    static const std::map<std::string, int> images = [] {
        const std::pair<int, const char*> groups[] = {
            {11, "HTM HTML PHP"},
            {12, "DOK TXT NFO"},
            {13, "JPG JPEG JPE PNG"},
            {14, "BMP ICO GIF PCX TGA TIF"},
            {15, "669 MID MOD MP2 MP3 RAW SND VOC WAV"},
            {16, "ASF AVI FLI MOV MPG MPEG RAM RM VIV WMV"},
            {17, "EXE COM BAT PIF"},
            {18, "ACE ARJ CAB RAR ZIP"},
            {20, "REG RGD"},
            {21, "CFG INF INI"},
            {22, "CDT BODY"},
            {23, "BIN OCX DLL SYS"},
            {25, "DOC DOT"},
            {26, "XLS XLT"},
            {27, "PDF"},
        };
        std::map<std::string, int> out;
        for (const auto& [index, kinds] : groups) {
            std::string kind;
            for (const char* p = kinds;; ++p) {
                // The terminator also ends the last kind, so "PDF" is stored before the loop
                // breaks.
                if (*p == ' ' || *p == '\0') {
                    out[kind] = index;
                    kind.clear();
                    if (*p == '\0') break;
                } else {
                    kind += *p;
                }
            }
        }
        return out;
    }();
    return images;
}

// Only the folder, drive and 17 cases get icons of their own. KindImages gives 17 to EXE, COM, BAT
// and PIF, so these show the computer icon.
QStyle::StandardPixmap PixmapOf(int index) {
    switch (index) {
        case kImageFolder:
            return QStyle::SP_DirIcon;
        case kImageShareOrOther:
        case kImageNetwork:
            return QStyle::SP_DriveNetIcon;
        case kImageRemovable:
            return QStyle::SP_DriveFDIcon;
        case kImageFixed:
        case kImageRamDisk:
            return QStyle::SP_DriveHDIcon;
        case kImageCdRom:
            return QStyle::SP_DriveCDIcon;
        case 17:
            return QStyle::SP_ComputerIcon;
        default:
            return QStyle::SP_FileIcon;
    }
}

}  // namespace

int FileImageIndex(const std::string& name, bool isFolder) {
    if (isFolder) return kImageFolder;
    // Only the last dot counts: "a.tar.zip" looks up "ZIP". A name ending in "." gives an empty
    // kind, which no group holds, so it gets kImageFile.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return kImageFile;
    std::string kind = name.substr(dot + 1);
    // Only ASCII letters are upper-cased, so "Photo.JpG" finds "JPG".
    for (char& c : kind)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const auto found = KindImages().find(kind);
    return found == KindImages().end() ? kImageFile : found->second;
}

QIcon FileImage(int index) {
    // Indices outside 0 to kFileImageCount - 1 give a null icon, not the file fallback.
    if (index < 0 || index >= kFileImageCount) return {};
    return QApplication::style()->standardIcon(PixmapOf(index));
}

}  // namespace tavo
