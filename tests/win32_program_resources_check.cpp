// Reads a built program's resources back the way Windows reads them and checks them:
//   quillmate_win32_program_resources_check PROGRAM.exe DESCRIPTION console|window
// The manifest through an activation context made from the .exe (so it must parse, and each
// setting is what the loader sees), the version through the version API, and for a window the
// icon group with every image it names. Prints one line per finding; exit 0 when all hold.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "app/win32/window_icon.h"
#include "os/win32/win32_text.h"

namespace {

using quillmate::wideText;

// What the checks found: each is printed as it is made, the failures counted.
struct Findings {
    // Only failed checks raise this. main turns it into the exit code, so a check that finds
    // nothing wrong leaves it untouched.
    int failures = 0;
    // Records a result and carries on, so one run can report several failures. A caller that
    // cannot continue after a failure has to return by itself.
    void check(bool holds, const std::wstring& what) {
        std::wprintf(L"%ls %ls\n", holds ? L"ok  " : L"FAIL", what.c_str());
        if (!holds) ++failures;
    }
    // The comparison is exact, including case. Both texts are printed even when they match, so a
    // passing line also shows the value that was read.
    void checkEqual(const std::wstring& what, const std::wstring& expected, const std::wstring& found) {
        check(found == expected, what + L": expected \"" + expected + L"\", found \"" + found + L"\"");
    }
};

// --- the manifest, as the loader reads it

struct ActivationContext {
    // CreateActCtxW reports failure with INVALID_HANDLE_VALUE, not null, so this is the value that
    // the destructor and checkManifest test for.
    HANDLE handle = INVALID_HANDLE_VALUE;
    // The context is created but never activated: the queries name its handle, and the checker's
    // own process keeps the context it started with.
    explicit ActivationContext(const std::wstring& program) {
        ACTCTXW request{};
        request.cbSize = sizeof request;
        // Without this flag lpResourceName is ignored.
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = program.c_str();
        request.lpResourceName = MAKEINTRESOURCEW(1);
        handle = CreateActCtxW(&request);
    }
    ~ActivationContext() {
        if (handle != INVALID_HANDLE_VALUE) ReleaseActCtx(handle);
    }
    // The handle has one owner; a copy would release it a second time.
    ActivationContext(const ActivationContext&) = delete;
    ActivationContext& operator=(const ActivationContext&) = delete;
};

// The answer of one query, empty when it failed or came back shorter than `least` bytes.
std::vector<std::byte> query(HANDLE context, ULONG infoClass, std::size_t least, const void* subject = nullptr) {
    // The first call passes no buffer and is expected to fail; its purpose is to store the
    // required size in `needed`. If that stays 0 there is nothing to fetch, and the second call is
    // skipped.
    SIZE_T needed = 0;
    QueryActCtxW(0, context, const_cast<void*>(subject), infoClass, nullptr, 0, &needed);
    std::vector<std::byte> answer(needed);
    if (needed == 0 ||
        !QueryActCtxW(0, context, const_cast<void*>(subject), infoClass, answer.data(), answer.size(), &needed))
        answer.clear();
    // Callers pass the size of the structure they will read, so a non-empty answer can be read
    // that far without another length check.
    if (answer.size() < least) answer.clear();
    // Some answers hold pointers into their own buffer, such as the assembly identity read in
    // checkManifest. Returning the vector keeps its heap block, so those pointers stay valid as
    // long as the caller keeps the vector.
    return answer;
}

// The result points into `answer` and copies nothing. The vector must be a named variable that
// outlives the pointer, and null stands for a failed query.
template <class Answer>
const Answer* answerAs(const std::vector<std::byte>& answer) {
    return answer.empty() ? nullptr : reinterpret_cast<const Answer*>(answer.data());
}

// A missing setting and one too long for the 64-character buffer both make the query fail and give
// "(none)", which then shows up as the found value in checkEqual's line.
std::wstring setting(HANDLE context, const wchar_t* nameSpace, const wchar_t* name) {
    wchar_t value[64]{};
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, context, nameSpace, name, value, std::size(value), &written)) return L"(none)";
    return value;
}

// The compatibility list as Windows 10 1903 and Wine give it; the SDK's header still has the
// older element without the last field, 20 bytes where they are 32.
struct CompatibilityElement {
    // The id takes 16 bytes and the type 4; the 8-byte field after them is aligned to 8, which
    // adds 4 bytes of padding and gives 32.
    GUID id;
    ACTCTX_COMPATIBILITY_ELEMENT_TYPE type;
    ULONGLONG maxVersionTested;
};
// `elements` is declared with one entry but stands for `count` of them. The elements' alignment
// puts it at offset 8, not 4, so offsets are taken with offsetof.
struct CompatibilityList {
    DWORD count;
    CompatibilityElement elements[1];
};

// Lower-case hex in braces, the same form as the ids in checkManifest, because they are compared
// as text. The result is 38 characters, which fits the buffer with its terminator.
std::wstring guidText(const GUID& id) {
    wchar_t text[40];
    std::swprintf(text, std::size(text), L"{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", id.Data1, id.Data2,
                  id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                  id.Data4[7]);
    return text;
}

// Returns the manifest's raw bytes, or an empty string if there is none. Resource data has no
// terminator, so the length comes from SizeofResource.
std::string manifestText(HMODULE program) {
    const HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (!found) return {};
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
    return bytes ? std::string(bytes, SizeofResource(program, found)) : std::string{};
}

// Uses two views of the same program: `path` for the activation context, and `program` for the one
// setting that is searched for in the manifest's text.
void checkManifest(Findings& findings, const std::wstring& path, HMODULE program, bool window) {
    const ActivationContext context(path);
    findings.check(context.handle != INVALID_HANDLE_VALUE, L"a manifest (resource 1, RT_MANIFEST) the loader accepts");
    // The remaining checks query this handle, so without it they would only repeat the same
    // failure.
    if (context.handle == INVALID_HANDLE_VALUE) return;

    const std::vector<std::byte> runLevel =
        query(context.handle, RunlevelInformationInActivationContext, sizeof(ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION));
    const auto* level = answerAs<ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION>(runLevel);
    // A failed query leaves `level` null and counts as a failed check.
    findings.check(level && level->RunLevel == ACTCTX_RUN_LEVEL_AS_INVOKER && !level->UiAccess,
                   L"execution level asInvoker, no UI access");

    // A set, so the order of the manifest's entries and any duplicates do not affect the
    // comparison.
    std::set<std::wstring> systems;
    const std::vector<std::byte> compatibility =
        query(context.handle, CompatibilityInformationInActivationContext, offsetof(CompatibilityList, elements));
    if (!compatibility.empty()) {
        DWORD count = 0;
        std::memcpy(&count, compatibility.data(), sizeof count);
        // The number of whole elements that the bytes really hold; the loop stops at this or at
        // `count`, whichever is smaller. An answer of 136 bytes gives (136 - 8) / 32 = 4. The
        // minimum size passed to query keeps the subtraction from wrapping.
        const std::size_t room =
            (compatibility.size() - offsetof(CompatibilityList, elements)) / sizeof(CompatibilityElement);
        for (std::size_t i = 0; i < count && i < room; ++i) {
            CompatibilityElement element;
            std::memcpy(&element, compatibility.data() + offsetof(CompatibilityList, elements) + i * sizeof element,
                        sizeof element);
            if (element.type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) systems.insert(guidText(element.id));
        }
    }
    const std::set<std::wstring> windows7To11{
        L"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", L"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
        L"{1f676c76-80e1-4239-95bb-83d0f6d0da78}", L"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"};
    // The sets must be equal, so an additional system fails as a missing one does. Four ids cover
    // the five names because Windows 10 and 11 share one.
    findings.check(systems == windows7To11, L"supported systems: Windows 7, 8, 8.1, 10 and 11 (" +
                                                std::to_wstring(systems.size()) + L" listed)");

    findings.checkEqual(L"dpiAware", L"true/pm",
                        setting(context.handle, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"));
    findings.checkEqual(
        L"dpiAwareness", L"PerMonitorV2",
        setting(context.handle, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"));
    // Wine's activation contexts do not answer for this namespace: its element is read from the text.
    findings.check(
        manifestText(program).find("<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">"
                                   "UTF-8</activeCodePage>") != std::string::npos,
        L"activeCodePage UTF-8");

    bool commonControls6 = false;
    const std::vector<std::byte> details =
        query(context.handle, ActivationContextDetailedInformation, sizeof(ACTIVATION_CONTEXT_DETAILED_INFORMATION));
    const auto* detail = answerAs<ACTIVATION_CONTEXT_DETAILED_INFORMATION>(details);
    // Assemblies are numbered from 1, so the upper bound is inclusive: a count of 2 queries 1 and
    // 2. If the detail query failed, the loop does not run and the flag stays false.
    for (DWORD index = 1; detail && index <= detail->ulAssemblyCount; ++index) {
        const std::vector<std::byte> assembly = query(context.handle, AssemblyDetailedInformationInActivationContext,
                                                      sizeof(ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION), &index);
        const auto* info = answerAs<ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION>(assembly);
        if (!info || !info->lpAssemblyEncodedAssemblyIdentity) continue;
        const std::wstring identity = info->lpAssemblyEncodedAssemblyIdentity;
        // Both parts must occur in the same identity. Matching only "6." accepts any 6.x version
        // of the controls and refuses 5.82.
        if (identity.find(L"Microsoft.Windows.Common-Controls") != std::wstring::npos &&
            identity.find(L"version=\"6.") != std::wstring::npos)
            commonControls6 = true;
    }
    // A console program gets no line for this, neither ok nor FAIL.
    if (window) findings.check(commonControls6, L"Common Controls 6 in the activation context");
}

// --- the version

void checkVersion(Findings& findings, const std::wstring& path, const std::wstring& description) {
    DWORD ignored = 0;
    // The size is 0 when the file has no version resource. The block is then empty, and the check
    // below fails without calling GetFileVersionInfoW.
    std::vector<std::byte> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    findings.check(
        !block.empty() && GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()),
        L"a VERSIONINFO resource");
    if (block.empty()) return;

    // Shared by the queries below, including those in `text`: each one overwrites both, so a
    // result must be used or kept before the next call. The pointers lead into `block`, which has
    // to outlive them.
    void* value = nullptr;
    UINT length = 0;
    const auto* fixed = VerQueryValueW(block.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)
                            ? static_cast<const VS_FIXEDFILEINFO*>(value)
                            : nullptr;
    const auto quad = [](DWORD high, DWORD low) {
        return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." +
               std::to_wstring(HIWORD(low)) + L"." + std::to_wstring(LOWORD(low));
    };
    const std::wstring version = wideText(QUILLMATE_VERSION);
    // The fixed part has four numbers, so the build's version is expected with ".0" added; the
    // FileVersion and ProductVersion strings further down must equal it without that.
    findings.checkEqual(L"file version (fixed part)", version + L".0",
                        fixed ? quad(fixed->dwFileVersionMS, fixed->dwFileVersionLS) : L"(none)");
    findings.checkEqual(L"product version (fixed part)", version + L".0",
                        fixed ? quad(fixed->dwProductVersionMS, fixed->dwProductVersionLS) : L"(none)");

    // The strings are read in the first language the block declares, as Explorer does.
    std::wstring table = L"(none)";
    // A translation entry is two WORDs, language and code page, and together they name the string
    // table: 0x0409 and 0x04b0 give "040904b0".
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
        const auto* language = static_cast<const WORD*>(value);
        wchar_t name[16];
        std::swprintf(name, std::size(name), L"%04x%04x", language[0], language[1]);
        table = name;
    }
    // If no language was declared, `table` is still "(none)", the key matches no table, and the
    // strings are reported as "(none)" one by one.
    const auto text = [&](const wchar_t* name) -> std::wstring {
        const std::wstring key = L"\\StringFileInfo\\" + table + L"\\" + name;
        if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || length == 0) return L"(none)";
        return static_cast<const wchar_t*>(value);
    };
    // For "C:\out\tool.exe" this gives "tool.exe". With no separator find_last_of returns npos,
    // and adding 1 wraps to 0, which keeps the whole path. OriginalFilename is compared with the
    // name as typed on the command line, case included.
    const std::wstring file = path.substr(path.find_last_of(L"\\/") + 1);
    findings.checkEqual(L"CompanyName", L"Quillmate", text(L"CompanyName"));
    findings.checkEqual(L"ProductName", L"Quillmate", text(L"ProductName"));
    findings.checkEqual(L"FileDescription", description, text(L"FileDescription"));
    findings.checkEqual(L"FileVersion", version, text(L"FileVersion"));
    findings.checkEqual(L"ProductVersion", version, text(L"ProductVersion"));
    findings.checkEqual(L"OriginalFilename", file, text(L"OriginalFilename"));
}

// --- the icon

std::span<const std::uint8_t> resourceBytes(HMODULE program, LPCWSTR name, LPCWSTR type) {
    const HRSRC found = FindResourceW(program, name, type);
    if (!found) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(program, found)));
    return bytes ? std::span(bytes, SizeofResource(program, found)) : std::span<const std::uint8_t>{};
}

// Reads from the last byte down, so the first ends up lowest: bytes 10 27 (hex) with width 2 give
// 0x2710, or 10000. The caller must make sure that `at + width` lies within the span; a width
// above 4 would lose the high bytes.
std::uint32_t littleEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = value << 8 | bytes[at + i];
    return value;
}

void checkIcon(Findings& findings, HMODULE program) {
    // The group: a 6-byte header (reserved, type 1, count), then 14 bytes an image.
    const std::span<const std::uint8_t> group =
        resourceBytes(program, MAKEINTRESOURCEW(QUILLMATE_WINDOW_ICON), MAKEINTRESOURCEW(14));
    constexpr std::size_t kHeader = 6, kEntry = 14;
    // The size is tested first, so the type field is read only when the header is there.
    const bool header = group.size() >= kHeader && littleEndian(group, 2, 2) == 1;
    findings.check(header, L"icon group " + std::to_wstring(QUILLMATE_WINDOW_ICON) + L" (RT_GROUP_ICON)");
    if (!header) return;
    const std::size_t count = littleEndian(group, 4, 2);
    // A group cut short fails here, yet the loop below still examines the entries that are
    // complete. Eight images need 6 + 8 * 14 = 118 bytes.
    findings.check(group.size() >= kHeader + count * kEntry,
                   L"icon group holds its " + std::to_wstring(count) + L" entries");
    std::set<int> sizes;
    std::wstring decoded;
    for (std::size_t i = 0; i < count && kHeader + (i + 1) * kEntry <= group.size(); ++i) {
        const std::size_t at = kHeader + i * kEntry;
        // Width and height are one byte each, which cannot hold 256, so the format writes it as 0.
        const int width = group[at] ? group[at] : 256, height = group[at + 1] ? group[at + 1] : 256;
        // The entry gives the image's length at offset 8 and its RT_ICON id at offset 12; the
        // image itself is a separate resource found by that id.
        const std::uint32_t length = littleEndian(group, at + 8, 4);
        const auto id = static_cast<WORD>(littleEndian(group, at + 12, 2));
        const std::span<const std::uint8_t> image = resourceBytes(program, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        // Decoding is tried only when the resource is as long as the group says. A mismatch leaves
        // the icon null, and the check below reports it.
        HICON icon = image.size() == length
                         ? CreateIconFromResourceEx(const_cast<PBYTE>(image.data()), static_cast<DWORD>(image.size()),
                                                    TRUE, 0x00030000, width, height, LR_DEFAULTCOLOR)
                         : nullptr;
        findings.check(width == height && icon, L"icon image " + std::to_wstring(width) + L" x " +
                                                    std::to_wstring(height) + L" (RT_ICON " + std::to_wstring(id) +
                                                    L", " + std::to_wstring(length) + L" bytes) decodes");
        // The icon was not created as shared, so it has to be destroyed here.
        if (icon) DestroyIcon(icon);
        // Added even when decoding failed: the size list tells what the group declares, and a
        // broken image has already been reported. Images of one size at different colour depths
        // count once.
        sizes.insert(width);
    }
    // The sizes Windows draws a program's icon at, from 100 % to 200 % scaling, and the large one.
    const std::set<int> expected{16, 20, 24, 32, 40, 48, 64, 256};
    std::wstring found;
    for (const int size : sizes) found += (found.empty() ? L"" : L" ") + std::to_wstring(size);
    // An extra size fails as well as a missing one. The set lists the sizes in ascending order,
    // whatever their order in the group.
    findings.check(sizes == expected, L"icon sizes: " + found);
}

}  // namespace

int main(int argc, char** argv) {
    // Wrong usage exits with 2, which keeps it apart from 1 for a failed check.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PROGRAM.exe DESCRIPTION console|window\n", argv[0]);
        return 2;
    }
    const std::wstring path = wideText(argv[1]);
    // Any other word than "window" is taken as console, which leaves out the Common Controls and
    // icon checks.
    const bool window = std::string(argv[3]) == "window";
    std::wprintf(L"%ls\n", path.c_str());
    Findings findings;
    // Loaded as data, the program's code does not run and its imports are not resolved. The
    // pointer frees the module when main returns, after the checks that read from it, and does not
    // call FreeLibrary for null.
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)> program(
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE), &FreeLibrary);
    findings.check(program != nullptr, L"the program loads as a resource file");
    if (!program) return 1;
    checkManifest(findings, path, program.get(), window);
    checkVersion(findings, path, wideText(argv[2]));
    if (window) checkIcon(findings, program.get());
    return findings.failures == 0 ? 0 : 1;
}
