/*
 * Answers two separate questions about an ELF file: which functions and search paths its dynamic
 * sections list, and whether its program headers describe segments that fit in the file. Read
 * answers the first from a buffer, with Bytes checking ranges before a record or text is copied
 * out. IsLoadable answers the second through a read callback, so the file need not be in memory;
 * its buffer overload wraps the bytes in such a callback. IsLibraryFor runs IsLoadable first and
 * then searches the names that Read collected.
 */
#include "ElfImage.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

namespace tessark::elf {
namespace {

// A view that does not own the buffer, so the buffer must outlive it. Offsets are 64-bit because
// they come straight from file fields.
class Bytes {
public:
    Bytes(const void* data, size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    bool Holds(uint64_t offset, uint64_t length) const {
        // Subtracting after the first test avoids a sum that could wrap. With size_ 100, offset 90
        // and length 2^64 - 10, offset + length would wrap to 80 and pass; here the length is
        // compared with 10 and refused.
        return offset <= size_ && length <= size_ - offset;
    }
    // A record copied out (the file gives no alignment); false when it does not lie inside.
    template <class T>
    bool Get(uint64_t offset, T* out) const {
        if (!Holds(offset, sizeof(T))) return false;
        std::memcpy(out, data_ + offset, sizeof(T));
        return true;
    }
    // A NUL-terminated text inside [table, table + tableSize).
    bool Text(uint64_t table, uint64_t tableSize, uint64_t at, std::string* out) const {
        if (!Holds(table, tableSize) || at >= tableSize) return false;
        const unsigned char* begin = data_ + table + at;
        const unsigned char* end = data_ + table + tableSize;
        const unsigned char* nul = std::find(begin, end, 0);
        // The search ends with the table, so a text whose terminator would lie beyond it is
        // refused instead of being read on into other data.
        if (nul == end) return false;
        out->assign(reinterpret_cast<const char*>(begin), nul - begin);
        return true;
    }

private:
    const unsigned char* data_;
    size_t size_;
};

bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// Appends without clearing, and keeps empty pieces: "a::b" adds "a", "" and "b", and an empty text
// adds one empty entry.
void SplitPath(const std::string& text, std::vector<std::string>* out) {
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        out->push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) return;
        start = colon + 1;
    }
}

// Sections are read in place; a table of them larger than this is not a plug-in.
constexpr uint64_t kMaxSections = 65535;
constexpr uint64_t kMaxSymbols = 1u << 20;
// Program headers are read whole; a real object has a dozen or so.
constexpr uint64_t kMaxSegments = 4096;

// The same wrap-free test as Bytes::Holds, for a file of which only the length is known.
bool InsideFile(uint64_t offset, uint64_t length, uint64_t fileSize) {
    return offset <= fileSize && length <= fileSize - offset;
}

}  // namespace

bool Read(const void* data, size_t size, Image* out, std::string* why) {
    if (!data || !out) return Fail(why, "no data");
    *out = Image();
    // A failure from here on can leave `out` partly filled, so its contents count only when the
    // result is true.
    Bytes bytes(data, size);
    Elf64_Ehdr header;
    if (!bytes.Get(0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return Fail(why, "not an ELF file");
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
        return Fail(why, "not a 64-bit little-endian ELF file");
    out->type = header.e_type;
    out->machine = header.e_machine;
    // This is a success with empty lists, so IsLibraryFor will still refuse such a file as soon as
    // one function is asked for.
    if (header.e_shnum == 0 || header.e_shoff == 0) return true;  // no section table: no symbols known
    // Entries may be larger than Elf64_Shdr: e_shentsize is the stride, and the known front part
    // of an entry is what gets copied.
    if (header.e_shentsize < sizeof(Elf64_Shdr) || header.e_shnum > kMaxSections ||
        !bytes.Holds(header.e_shoff, uint64_t(header.e_shnum) * header.e_shentsize))
        return Fail(why, "damaged section table");

    auto section = [&](uint64_t index, Elf64_Shdr* s) {
        // The index test matters for sh_link, which is a number from the file and may point past
        // the table.
        return index < header.e_shnum && bytes.Get(header.e_shoff + index * header.e_shentsize, s);
    };
    for (uint64_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr s;
        if (!section(i, &s)) return Fail(why, "damaged section table");
        if (s.sh_type != SHT_DYNSYM && s.sh_type != SHT_DYNAMIC) continue;
        Elf64_Shdr strings;
        // For both section kinds sh_link is the index of the string table that holds their names.
        // Checking both ranges here lets the loops below read records without testing again.
        if (!bytes.Holds(s.sh_offset, s.sh_size) || !section(s.sh_link, &strings) ||
            strings.sh_type != SHT_STRTAB || !bytes.Holds(strings.sh_offset, strings.sh_size))
            return Fail(why, "damaged dynamic section");
        if (s.sh_type == SHT_DYNSYM) {
            // The loop steps by sizeof(Elf64_Sym), so any other entry size would make it read
            // records at the wrong places.
            if (s.sh_entsize != sizeof(Elf64_Sym) || s.sh_size / sizeof(Elf64_Sym) > kMaxSymbols)
                return Fail(why, "damaged dynamic symbol table");
            // A tail shorter than a record is ignored: with 24-byte symbols and sh_size 50,
            // records at 0 and 24 are read and the last 2 bytes are not.
            for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= s.sh_size; at += sizeof(Elf64_Sym)) {
                Elf64_Sym sym;
                bytes.Get(s.sh_offset + at, &sym);
                const unsigned bind = ELF64_ST_BIND(sym.st_info), kind = ELF64_ST_TYPE(sym.st_info);
                const unsigned visibility = ELF64_ST_VISIBILITY(sym.st_other);
                // Keeps what another module could link to: defined here, a function, global or
                // weak, and neither hidden nor internal.
                if (sym.st_shndx == SHN_UNDEF || kind != STT_FUNC || (bind != STB_GLOBAL && bind != STB_WEAK) ||
                    (visibility != STV_DEFAULT && visibility != STV_PROTECTED))
                    continue;
                std::string name;
                if (!bytes.Text(strings.sh_offset, strings.sh_size, sym.st_name, &name))
                    return Fail(why, "damaged symbol name");
                out->functions.push_back(std::move(name));
            }
        } else {
            for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= s.sh_size; at += sizeof(Elf64_Dyn)) {
                Elf64_Dyn entry;
                bytes.Get(s.sh_offset + at, &entry);
                // DT_NULL ends the dynamic array even when the section goes on after it.
                if (entry.d_tag == DT_NULL) break;
                if (entry.d_tag != DT_RUNPATH && entry.d_tag != DT_RPATH) continue;
                std::string text;
                if (!bytes.Text(strings.sh_offset, strings.sh_size, entry.d_un.d_val, &text))
                    return Fail(why, "damaged library search path");
                // Entries of either tag are appended in file order, so a file with several ends up
                // with one joined list.
                SplitPath(text, &out->runpath);
            }
        }
    }
    return true;
}

uint16_t HostMachine() {
#if defined(__x86_64__)
    return EM_X86_64;
#elif defined(__aarch64__)
    return EM_AARCH64;
#elif defined(__riscv)
    return EM_RISCV;
#elif defined(__powerpc64__)
    return EM_PPC64;
#else
    return EM_NONE;
#endif
}

bool IsLoadable(const ReadAt& read, uint64_t fileSize, std::string* why) {
    Elf64_Ehdr header;
    // The range is tested before the callback runs, so `read` is not asked for bytes past
    // fileSize.
    if (!InsideFile(0, sizeof header, fileSize) || !read(0, &header, sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return Fail(why, "not an ELF file");
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_ident[EI_VERSION] != EV_CURRENT)
        return Fail(why, "not a 64-bit little-endian ELF file");
    if (header.e_type != ET_DYN) return Fail(why, "not a shared object");
    if (header.e_machine != HostMachine()) return Fail(why, "built for another machine");
    // The size must match exactly because the table is read straight into an array of Elf64_Phdr.
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phnum > kMaxSegments)
        return Fail(why, "damaged program headers");
    // With e_phnum capped at 4096 and 56 bytes a header, the table and its allocation stay within
    // 229376 bytes.
    const uint64_t tableSize = uint64_t(header.e_phnum) * sizeof(Elf64_Phdr);
    if (!InsideFile(header.e_phoff, tableSize, fileSize)) return Fail(why, "program headers run past the end of the file");
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!read(header.e_phoff, segments.data(), tableSize)) return Fail(why, "cannot read the program headers");
    bool loads = false;
    for (const Elf64_Phdr& p : segments) {
        if (p.p_type != PT_LOAD) continue;
        loads = true;
        // More memory than file data is normal, since the rest is zero-filled; more file data than
        // memory makes no sense.
        if (p.p_filesz > p.p_memsz) return Fail(why, "damaged loadable segment");
        if (!InsideFile(p.p_offset, p.p_filesz, fileSize)) return Fail(why, "a loadable segment runs past the end of the file");
    }
    if (!loads) return Fail(why, "no loadable segment");
    return true;
}

bool IsLoadable(const void* data, size_t size, std::string* why) {
    if (!data) return Fail(why, "no data");
    Bytes bytes(data, size);
    return IsLoadable(
        [&](uint64_t offset, void* out, size_t length) {
            if (!bytes.Holds(offset, length)) return false;
            std::memcpy(out, static_cast<const unsigned char*>(data) + offset, length);
            return true;
        },
        size, why);
}

bool IsLibraryFor(const void* data, size_t size, const std::vector<std::string>& functions, std::string* why) {
    // The loading check comes first, so a wrong machine or file type is reported before any
    // missing function.
    if (!IsLoadable(data, size, why)) return false;
    Image image;
    if (!Read(data, size, &image, why)) return false;
    for (const std::string& f : functions)
        if (std::find(image.functions.begin(), image.functions.end(), f) == image.functions.end()) {
            if (why) *why = "does not export " + f;
            return false;
        }
    return true;
}

}  // namespace tessark::elf
