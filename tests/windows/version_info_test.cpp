// The VERSIONINFO resource of both shipped DLLs, read back through the version API.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/windows/loaded_dll.h"

namespace {

// Sizes each DLL's version block, loads it into one buffer and queries that buffer in place. The
// fixed numeric fields and the named strings are then held against the CHRONO_VERSION macros and
// the DLL's own file name. The string reader gives an empty string for an absent entry, so a
// missing string fails as an ordinary mismatch.
std::string stringValue(const std::vector<char>& block, const char* name) {
    char* value = nullptr;
    UINT length = 0;
    // Selects one string table: language 0409 (US English) with code page 04B0 (1200, Unicode).
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return "";
    return std::string(value);
}

}  // namespace

TEST(VersionInfo, BothDllsCarryTheProjectVersion) {
    for (const char* plugin : {"Chronolap", "Chronotick"}) {
        const std::string file = dllFile(plugin);
        // Cuts the four characters of ".dll", so "Chronolap64.dll" is expected to name itself
        // "Chronolap64".
        const std::string dll = file.substr(0, file.size() - 4);
        SCOPED_TRACE(file);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version resource";
        std::vector<char> block(size);
        ASSERT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, block.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        // Major fills the high word and minor the low one: 1.2 packs as 0x00010002.
        EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(CHRONO_VERSION_MAJOR << 16 | CHRONO_VERSION_MINOR));
        EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(CHRONO_VERSION_PATCH << 16));
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

        EXPECT_EQ(stringValue(block, "FileVersion"), CHRONO_VERSION);
        EXPECT_EQ(stringValue(block, "ProductVersion"), CHRONO_VERSION);
        EXPECT_EQ(stringValue(block, "OriginalFilename"), file);
        EXPECT_EQ(stringValue(block, "InternalName"), dll);
        EXPECT_NE(stringValue(block, "FileDescription").find(dll), std::string::npos);
        EXPECT_NE(stringValue(block, "LegalCopyright").find("MIT"), std::string::npos);
        EXPECT_EQ(stringValue(block, "ProductName"), "Chronolap and Chronotick");
    }
}
