// The user's charset: the converter, character lengths and columns, and what is shown as itself.
#include "console/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwctype>

namespace console {
namespace {

// NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast): iconv's own "none"
iconv_t NoConverter() noexcept { return reinterpret_cast<iconv_t>(-1); }

// Null until a converter is opened: a constant start, so that a run whose
// charset is UTF-8 never writes to its page.
struct CharsetState {
    iconv_t Converter;
} Charset{nullptr};

}  // namespace

void ChooseCharset() {
    const char *Name = nl_langinfo(CODESET);
    if (std::strcmp(Name, "UTF-8") == 0) return;
    iconv_t Opened = std::strcmp(Name, "ANSI_X3.4-1968") != 0 ? iconv_open(Name, "UTF-8") : NoConverter();
    if (Opened == NoConverter()) {
        (void)std::setlocale(LC_CTYPE, "C.UTF-8");
    } else {
        Charset.Converter = Opened;
    }
}

bool Converting() { return Charset.Converter != nullptr; }

int ConvertCharacter(const char *Character, std::size_t Length, char (&Out)[MB_LEN_MAX]) {
    char *In = const_cast<char *>(Character);  // NOLINT(cppcoreguidelines-pro-type-const-cast): iconv's signature
    std::size_t InLeft = Length;
    char *OutNext = Out;
    std::size_t OutLeft = sizeof Out;
    if (iconv(Charset.Converter, &In, &InLeft, &OutNext, &OutLeft) == static_cast<std::size_t>(-1)) {
        iconv(Charset.Converter, nullptr, nullptr, nullptr, nullptr);
        Out[0] = '?';
        return 1;
    }
    return static_cast<int>(OutNext - Out);
}

int Utf8Length(unsigned char Lead) {
    if (Lead < 0xC0) return 1;
    if (Lead < 0xE0) return 2;
    if (Lead < 0xF0) return 3;
    return 4;
}

namespace {

// Sixteen bytes a lane set, in the vectors the compiler has for the
// architecture (SSE2 on amd64, NEON on arm64, words where there are none,
// as on i386). The vectors stay inside the one function that makes and
// reduces them: passed or returned, they would change the ABI where there
// are no vector registers.
using Chunk = signed char __attribute__((vector_size(16)));

}  // namespace

std::size_t PrintableAsciiRun(const char *Bytes, std::size_t Length) {
    // Sixty-four bytes at a time while they are all in the run, then one: a
    // vector scan never looks past Length. A byte is printable ASCII where
    // it plus one is above 0x20 as a signed byte: DEL and the bytes from
    // 0x80 on wrap to below. The lanes of the four chunks are anded, all
    // ones where every byte is inside.
    constexpr std::size_t Block = 4 * sizeof(Chunk);
    std::size_t Run = 0;
    for (; Length - Run >= Block; Run += Block) {
        Chunk First;
        Chunk Second;
        Chunk Third;
        Chunk Fourth;
        std::memcpy(&First, Bytes + Run, sizeof First);
        std::memcpy(&Second, Bytes + Run + sizeof First, sizeof Second);
        std::memcpy(&Third, Bytes + Run + 2 * sizeof First, sizeof Third);
        std::memcpy(&Fourth, Bytes + Run + 3 * sizeof First, sizeof Fourth);
        const auto Inside = ((First + 1) > 0x20) & ((Second + 1) > 0x20) & ((Third + 1) > 0x20) & ((Fourth + 1) > 0x20);
        std::uint64_t Halves[2];
        static_assert(sizeof Inside == sizeof Halves);
        std::memcpy(Halves, &Inside, sizeof Halves);
        if ((Halves[0] & Halves[1]) != ~std::uint64_t{0}) break;
    }
    while (Run < Length && IsPrintableAscii(Bytes[Run])) ++Run;
    return Run;
}

int CharacterLength(const char *Bytes, int Length, std::mbstate_t &State) {
    const std::size_t Size = std::mbrlen(Bytes, static_cast<std::size_t>(Length), &State);
    if (Size == 0 || Size > static_cast<std::size_t>(MB_LEN_MAX)) {
        State = std::mbstate_t{};
        return 1;
    }
    return static_cast<int>(Size);
}

int ColumnsOf(const char *Bytes, int Length) {
    std::mbstate_t State{};
    int Columns = 0;
    for (int Start = 0; Start < Length; ++Columns) Start += CharacterLength(Bytes + Start, Length - Start, State);
    return Columns;
}

CharacterShown HowShown(wchar_t Decoded, const char *Bytes, int Length) {
    if (std::iswprint(static_cast<std::wint_t>(Decoded)) == 0 || wcwidth(Decoded) != 1) return CharacterShown::Not;
    const bool HasC1Byte = std::any_of(Bytes, Bytes + Length, [](char Byte) {
        const auto Code = static_cast<unsigned char>(Byte);
        return Code >= 0x80 && Code <= 0x9F;
    });
    if (!HasC1Byte || std::iswalpha(static_cast<std::wint_t>(Decoded)) != 0) return CharacterShown::AsItself;
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? CharacterShown::AsItself : CharacterShown::AsQuestionMark;
}

}  // namespace console
