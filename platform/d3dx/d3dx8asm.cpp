// Assembler for vs.1.0/vs.1.1 and ps.1.0 to ps.1.3 program texts.
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "d3dx8.h"
#include "shader/bytecode.h"
#include "src/internal.h"

namespace {

namespace shader = tessark::shader;

// Turns vertex and pixel program text into Direct3D 8 shader tokens and returns them in D3DX
// buffers. D3DXAssembleShader builds one Assembler over the caller's text and calls Run once. Run
// splits the text into lines, handles those starting with '#' as directives, and passes the rest,
// with defined names replaced, first to Version and then to Statement. Statement reads its
// operands through Destination and Source, which both rely on Register. Errors are collected with
// line numbers, and tokens count as a result only if none were recorded.
enum class Kind { Vertex, Pixel };

// Bound for Expand: a replaced line that grows past 65536 characters is reported and dropped, so
// definitions that multiply themselves cannot exhaust memory.
constexpr size_t kMaxLineLength = 1 << 16;  // every parameter token has bit 31 set

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(uint8_t(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(uint8_t(s.back()))) s.remove_suffix(1);
    return s;
}
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(uint8_t(c)));
    return out;
}

// Component letters: x y z w or r g b a.
int Component(char c) {
    switch (std::tolower(uint8_t(c))) {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        case 'w': case 'a': return 3;
        default: return -1;
    }
}

// Accepts plain decimal digits and nothing else, so a sign, a space or an empty string gives
// nullopt. The limit of six digits keeps the value at or below 999999, which cannot overflow the
// accumulator.
std::optional<unsigned> Number(std::string_view s) {
    if (s.empty() || s.size() > 6) return std::nullopt;
    unsigned v = 0;
    for (char c : s) {
        if (!std::isdigit(uint8_t(c))) return std::nullopt;
        v = v * 10 + unsigned(c - '0');
    }
    return v;
}

class Assembler {
public:
    // Keeps a view, not a copy: the program text must outlive the call to Run.
    explicit Assembler(std::string_view text) : text_(text) {}

    // Returns true if the whole text assembled. A bad statement does not stop the loop, so one run
    // can report errors from several lines; a bad version line does, because the checks on
    // registers and instructions depend on it.
    bool Run() {
        std::vector<std::string> lines = Lines();
        bool versionSeen = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Lines are numbered from 1 in messages. This relies on Lines returning one entry for
            // each line of the source, including those joined by a backslash.
            line_ = int(i + 1);
            std::string_view raw = Trim(lines[i]);
            // Directives are recognised before the skip test, since #else and #endif must be seen
            // inside a skipped block to end it. They are also taken before expansion, so the name
            // in #ifdef or #undef is not replaced by its own definition.
            if (!raw.empty() && raw.front() == '#') {
                Directive(raw.substr(1));
                continue;
            }
            if (Skipping()) continue;
            const std::string expanded = Expand(raw);
            // The view points into the local string above, as do the operands and register
            // remainders cut from it later. None of them may be kept beyond this iteration.
            std::string_view s = Trim(expanded);
            if (s.empty()) continue;
            // The first line that is neither a directive nor empty must be the version, so #define
            // and #ifdef may come before it.
            if (!versionSeen) {
                versionSeen = true;
                if (!Version(s)) return Finish();
                continue;
            }
            Statement(s);
        }
        // Conditions still open at the end would mean that part of the program was silently left
        // out, so this is an error even if the last block was active.
        if (!conditions_.empty()) Error("#if without #endif");
        if (!versionSeen) {
            line_ = int(lines.size());
            Error("no version token (vs.1.0, vs.1.1, ps.1.0, ps.1.1, ...)");
        }
        return Finish();
    }

    // Complete only after Run returns true: the version token, then the tokens of each statement
    // in source order, then the end token.
    std::vector<DWORD> tokens;
    // Declaration tokens for the 'def' lines of a vertex program, five DWORDs for each: one
    // D3DVSD_CONST token and four float bit patterns. Stays empty for pixel programs.
    std::vector<DWORD> constants;
    std::string errors;

private:
    // The text split into lines with comments removed (; and // to the end of the line, /* */).
    // A backslash ending a line continues it on the next; the lines it joined stay in the list,
    // empty, so that errors still name the line they are on.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines(1);
        size_t joined = 0;
        auto newLine = [&] {
            for (; joined > 0; --joined) lines.emplace_back();
            lines.emplace_back();
        };
        bool block = false;
        for (size_t i = 0; i < text_.size(); ++i) {
            char c = text_[i];
            // A terminator inside the given length ends the program, so callers may count the
            // trailing null in the length or leave it out.
            if (c == '\0') break;
            if (block) {
                // The second character of the closing mark is skipped as well, otherwise its '/'
                // would be read as program text. Line breaks inside the block still start new
                // entries to keep the numbering right.
                if (c == '*' && i + 1 < text_.size() && text_[i + 1] == '/') block = false, ++i;
                else if (c == '\n') newLine();
                continue;
            }
            if (c == '/' && i + 1 < text_.size() && text_[i + 1] == '*') {
                block = true;
                ++i;
                continue;
            }
            if (c == ';' || (c == '/' && i + 1 < text_.size() && text_[i + 1] == '/')) {
                while (i < text_.size() && text_[i] != '\n') ++i;
                // The inner loop stops on the line break itself, and the outer loop's increment
                // then steps over it. The break must therefore be recorded here, or the next line
                // would be glued to this one.
                newLine();
                continue;
            }
            if (c == '\\') {
                size_t next = i + 1;
                // Accepts a carriage return between the backslash and the line feed, so texts with
                // Windows line ends continue in the same way. A backslash anywhere else is kept as
                // an ordinary character.
                if (next < text_.size() && text_[next] == '\r') ++next;
                if (next < text_.size() && text_[next] == '\n') {
                    ++joined;
                    i = next;
                    continue;
                }
            }
            if (c == '\n') {
                newLine();
                continue;
            }
            lines.back() += c;
        }
        return lines;
    }

    // ---- preprocessing: object-like #define and #undef, #ifdef, #ifndef, #else, #endif
    bool Skipping() const {
        // One entry for each open #ifdef or #ifndef, outermost first. A single false entry is
        // enough to skip, so an inner #else that turns true cannot bring back text inside an outer
        // block that is off.
        for (bool on : conditions_)
            if (!on) return true;
        return false;
    }
    static bool IdentStart(char c) { return std::isalpha(uint8_t(c)) || c == '_'; }
    static bool IdentChar(char c) { return std::isalnum(uint8_t(c)) || c == '_'; }

    void Directive(std::string_view d) {
        d = Trim(d);
        size_t n = 0;
        while (n < d.size() && std::isalpha(uint8_t(d[n]))) ++n;
        // Directive words are matched without regard to case, while the defined names themselves
        // keep theirs: TINT and tint are two different names.
        const std::string word = Lower(d.substr(0, n));
        std::string_view rest = Trim(d.substr(n));
        size_t m = 0;
        while (m < rest.size() && IdentChar(rest[m])) ++m;
        const std::string name(rest.substr(0, m));
        // The conditional directives come before the Skipping test below because they must keep
        // the stack balanced inside skipped text. An #ifdef nested in a skipped block still pushes
        // an entry for its own #endif to pop.
        if (word == "endif") {
            if (conditions_.empty()) Error("#endif without #if");
            else conditions_.pop_back();
            return;
        }
        if (word == "else") {
            if (conditions_.empty()) Error("#else without #if");
            else conditions_.back() = !conditions_.back();
            return;
        }
        if (word == "ifdef" || word == "ifndef") {
            // Even without a name an entry is pushed below, so that the matching #endif does not
            // cause a second, misleading error.
            if (name.empty()) Error("#" + word + " needs a name");
            const bool defined = defines_.count(name) != 0;
            conditions_.push_back(word == "ifdef" ? defined : !defined);
            return;
        }
        // From here on directives have an effect of their own, so in skipped text they are
        // ignored, including unknown ones.
        if (Skipping()) return;
        if (word == "define") {
            if (name.empty() || !IdentStart(name[0])) {
                Error("#define needs a name");
            } else if (m < rest.size() && rest[m] == '(') {
                Error("macros with parameters are not supported");
            } else {
                // A later definition replaces an earlier one without complaint. The replacement
                // may be empty, which simply removes the name from the lines that use it. A '('
                // counts as a parameter list only when it touches the name, so "#define A (x)"
                // with a space defines "(x)".
                defines_[name] = std::string(Trim(rest.substr(m)));
            }
            return;
        }
        if (word == "undef") {
            defines_.erase(name);
            return;
        }
        if (word == "include") {
            Error("#include is not supported: the program text must be complete");
            return;
        }
        Error("unknown directive '#" + word + "'");
    }

    // Replaces defined names, also inside replacements, to a bounded depth and length.
    std::string Expand(std::string_view text) {
        std::string out(text);
        // Each pass rescans the whole line, so a name that stands for another name is resolved one
        // step at a time until a pass changes nothing. A name defined as itself would never
        // settle; the limit of 16 passes ends it.
        for (int depth = 0; depth < 16 && !defines_.empty(); ++depth) {
            std::string next;
            bool changed = false;
            for (size_t i = 0; i < out.size();) {
                // The pass limit alone is not enough. With "#define A A A" the count doubles each
                // pass, reaching 32768 copies in 65535 characters after pass 15; pass 16 then
                // crosses the bound and stops here. The empty result makes Run skip the line, and
                // the recorded error fails the program.
                if (next.size() > kMaxLineLength) {
                    Error("line too long after replacing defined names");
                    return {};
                }
                // Replaces whole identifiers only: the name must not follow a letter, digit or
                // underscore. Since '_' belongs to an identifier, mul_x2 is looked up as one word,
                // whereas the '.' in r0.xyz ends one, so a name defined as xyz would be replaced
                // there.
                if (IdentStart(out[i]) && (i == 0 || !IdentChar(out[i - 1]))) {
                    size_t j = i;
                    while (j < out.size() && IdentChar(out[j])) ++j;
                    auto it = defines_.find(out.substr(i, j - i));
                    if (it != defines_.end()) {
                        next += it->second;
                        changed = true;
                    } else {
                        next.append(out, i, j - i);
                    }
                    i = j;
                } else {
                    next += out[i++];
                }
            }
            out = std::move(next);
            if (!changed) break;
        }
        return out;
    }

    // Appends to the text that the caller receives. Recording an error does not stop anything by
    // itself, so each caller must also return or skip its own work.
    void Error(const std::string& message) {
        errors += "(" + std::to_string(line_) + "): error: " + message + "\n";
    }
    bool Finish() {
        if (!errors.empty()) return false;
        // The end token has the same value for vertex and pixel programs, so one macro serves
        // both.
        tokens.push_back(D3DVS_END());
        return true;
    }

    // Sets kind_ and minor_, on which all later checks depend, and emits the first token.
    // Underscores count as dots: "VS_1_1" becomes "vs.1.1", whose character 5 gives minor 1.
    bool Version(std::string_view s) {
        std::string v = Lower(s);
        for (char& c : v)
            if (c == '_') c = '.';
        // The length test comes first, which makes the fixed positions below it valid to read.
        if (v.size() == 6 && (v.compare(0, 3, "vs.") == 0 || v.compare(0, 3, "ps.") == 0) && v[3] == '1' &&
            v[4] == '.' && std::isdigit(uint8_t(v[5]))) {
            kind_ = v[0] == 'v' ? Kind::Vertex : Kind::Pixel;
            minor_ = v[5] - '0';
            if ((kind_ == Kind::Vertex && minor_ <= 1) || (kind_ == Kind::Pixel && minor_ <= 3)) {
                tokens.push_back(kind_ == Kind::Vertex ? D3DVS_VERSION(1, minor_) : D3DPS_VERSION(1, minor_));
                return true;
            }
        }
        Error("unsupported or missing version '" + std::string(s) + "'");
        return false;
    }

    // Splits operands at commas outside brackets.
    static std::vector<std::string_view> Operands(std::string_view s) {
        std::vector<std::string_view> out;
        // Without this an instruction that takes no operands would appear to have one empty
        // operand, because the loop below always adds a last piece.
        if (Trim(s).empty()) return out;
        int depth = 0;
        size_t start = 0;
        // Runs one step past the end so that the text after the last comma is added too. An empty
        // piece, as in "r0,,r1", is kept: it counts as an operand and is refused later.
        for (size_t i = 0; i <= s.size(); ++i) {
            if (i < s.size() && s[i] == '[') ++depth;
            if (i < s.size() && s[i] == ']') --depth;
            if (i == s.size() || (s[i] == ',' && depth == 0)) {
                out.push_back(Trim(s.substr(start, i - start)));
                start = i + 1;
            }
        }
        return out;
    }

    // Assembles one instruction line: splits off the co-issue sign, the name and its modifiers,
    // checks them against the opcode table, then encodes the operands with the destination first
    // and the sources after it.
    void Statement(std::string_view s) {
        bool coissue = false;
        if (s.front() == '+') {
            coissue = true;
            s = Trim(s.substr(1));
        }
        size_t split = 0;
        while (split < s.size() && !std::isspace(uint8_t(s[split]))) ++split;
        std::string name = Lower(s.substr(0, split));
        // Result modifiers ride on the instruction name: mul_x2, add_sat, dp3_x4_sat.
        std::string modifiers;
        // For "mul_x2_sat" this leaves "mul" for the opcode lookup and "_x2_sat" for Destination,
        // which parses it together with the register's write mask.
        if (size_t u = name.find('_'); u != std::string::npos && name != "def") {
            modifiers = name.substr(u);
            name.erase(u);
        }
        const std::vector<std::string_view> operands = Operands(s.substr(split));
        if (coissue && kind_ != Kind::Pixel) {
            Error("co-issue '+' is for pixel programs only");
            return;
        }
        if (name == "def") {
            Define(operands);
            return;
        }
        const shader::Opcode* op = shader::FindOpcodeByName(name);
        // Modifiers act on a written result, so an instruction without a destination cannot carry
        // them and is treated as unknown. Otherwise they would be dropped without notice, since
        // Destination is not called for it.
        if (op && !op->destinations && !modifiers.empty()) op = nullptr;
        if (!op) {
            Error("unknown instruction '" + name + "'");
            return;
        }
        // pixelMinor is the lowest ps.1.x version that has the instruction: with a value of 2 it
        // is refused under ps.1.1 and accepted under ps.1.2.
        if ((kind_ == Kind::Vertex && !op->vertex) ||
            (kind_ == Kind::Pixel && (!op->pixel || minor_ < op->pixelMinor))) {
            Error("instruction '" + name + "' is not available in this program version");
            return;
        }
        const int count = op->destinations + op->sources;
        // The exact count matters for what follows: the destination is read without a further
        // test, and the loop over the sources takes all operands that remain.
        if (int(operands.size()) != count) {
            Error("'" + name + "' takes " + std::to_string(count) + " operands");
            return;
        }
        // Tokens are gathered here and appended only once all operands are valid, so a failing
        // statement leaves no partial instruction in the stream.
        std::vector<DWORD> out;
        out.push_back(op->code | (coissue ? DWORD(D3DSI_COISSUE) : 0));
        size_t k = 0;
        if (op->destinations) {
            auto d = Destination(operands[k++], modifiers, op->textureAddress);
            if (!d) return;
            out.push_back(*d);
        }
        for (; k < operands.size(); ++k) {
            auto p = Source(operands[k]);
            if (!p) return;
            out.push_back(*p);
        }
        tokens.insert(tokens.end(), out.begin(), out.end());
    }

    // Handles 'def', which has literal values where other instructions have registers and so does
    // not go through the opcode table.
    void Define(const std::vector<std::string_view>& operands) {
        if (operands.size() != 5) {
            Error("'def' takes a constant register and four values");
            return;
        }
        auto reg = Register(operands[0]);
        if (!reg) return;
        if (reg->type != D3DSPR_CONST || reg->relative) {
            Error("'def' needs a constant register");
            return;
        }
        DWORD values[4];
        for (int i = 0; i < 4; ++i) {
            std::string_view v = operands[size_t(i) + 1];
            // Allows the C style of "1.0f" and "+0.5". std::from_chars accepts neither the suffix
            // as part of the number nor a leading plus, so both are removed first.
            if (!v.empty() && (v.back() == 'f' || v.back() == 'F')) v.remove_suffix(1);
            if (v.size() > 1 && v.front() == '+') v.remove_prefix(1);
            // Independent of the process locale's decimal point.
            float f = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), f);
            // The whole operand must be used up: "1.0x" converts to 1 but stops before the x and
            // is refused. A value beyond the range of a float fails through ec.
            if (v.empty() || ec != std::errc() || end != v.data() + v.size()) {
                Error("'" + std::string(operands[size_t(i) + 1]) + "' is not a number");
                return;
            }
            // The token holds the bits of the float, not a converted integer: 1.0 is stored as
            // 0x3F800000.
            std::memcpy(&values[i], &f, 4);
        }
        tokens.push_back(D3DSIO_DEF);
        tokens.push_back(shader::DestinationToken(D3DSPR_CONST, reg->number, D3DSP_WRITEMASK_ALL, 0, 0));
        tokens.insert(tokens.end(), values, values + 4);
        // For vertex programs the values are also returned as declaration tokens, so that the
        // caller can put them into the vertex shader declaration.
        if (kind_ == Kind::Vertex) {
            constants.push_back(D3DVSD_CONST(reg->number, 1));
            constants.insert(constants.end(), values, values + 4);
        }
    }

    // A parsed register. The type is one of the D3DSPR values, and rest is a view into the operand
    // text, valid as long as that text is.
    struct Reg {
        DWORD type;
        DWORD number;
        bool relative;
        std::string_view rest;  // modifiers and components after the register
    };

    // A register name at the start of s: r0, v3, c12, c[a0.x + 4], a0, t2, oPos, oD1, oT7, ...
    std::optional<Reg> Register(std::string_view s) {
        auto bad = [&](const std::string& why) -> std::optional<Reg> {
            Error(why + " in '" + std::string(s) + "'");
            return std::nullopt;
        };
        // The prefix is the run of letters, compared in lower case, so oPos and OPOS are the same
        // register.
        size_t n = 0;
        while (n < s.size() && std::isalpha(uint8_t(s[n]))) ++n;
        const std::string prefix = Lower(s.substr(0, n));
        Reg r{0, 0, false, {}};
        // Relative or bracketed constant: c[...], or c<base>[...] counting from register base.
        size_t open = n;
        long offset = 0;
        if (prefix == "c") {
            while (open < s.size() && std::isdigit(uint8_t(s[open]))) ++open;
            // The digits count as a base only if a bracket follows. In c4[a0.x + 2] the offset
            // starts at 4 and ends at 6 with relative set; for plain c4 the position goes back to
            // the end of the prefix and the number is read further down.
            if (open > n && open < s.size() && s[open] == '[') {
                auto base = Number(s.substr(n, open - n));
                if (!base) return bad("bad constant index");
                offset = long(*base);
            } else {
                open = n;
            }
        }
        if (prefix == "c" && open < s.size() && s[open] == '[') {
            n = open;
            size_t close = s.find(']', n);
            if (close == std::string_view::npos) return bad("missing ']'");
            std::string inside;
            // Spaces are dropped and letters lowered first, so the loop below can compare a term
            // with "a0.x" directly.
            for (char ch : s.substr(n + 1, close - n - 1))
                if (!std::isspace(uint8_t(ch))) inside += char(std::tolower(uint8_t(ch)));
            r.type = D3DSPR_CONST;
            r.rest = s.substr(close + 1);
            // A sum of numbers with at most one a0.x among them: a0.x, a0.x + 4, 2 + a0.x + 1, 7.
            size_t pos = 0;
            while (pos < inside.size()) {
                int sign = 1;
                if (inside[pos] == '+' || inside[pos] == '-') {
                    sign = inside[pos] == '-' ? -1 : 1;
                    ++pos;
                } else if (pos != 0) {
                    // Each term after the first needs a sign before it. The first may do without,
                    // and a leading minus is allowed as long as the sum ends up in range: c[-1 +
                    // 4] is c3.
                    return bad("bad constant index");
                }
                size_t end = pos;
                while (end < inside.size() && inside[end] != '+' && inside[end] != '-') ++end;
                const std::string term = inside.substr(pos, end - pos);
                if (term == "a0.x") {
                    if (kind_ != Kind::Vertex) return bad("relative addressing in a pixel program");
                    // The token has one flag for relative addressing, so the address register can
                    // be added once and cannot be subtracted.
                    if (r.relative || sign < 0) return bad("bad relative address");
                    r.relative = true;
                } else {
                    auto v = Number(term);
                    if (!v) return bad("bad constant index");
                    offset += sign * long(*v);
                }
                pos = end;
            }
            // Tested while the sum is still signed; a negative one would turn into a huge register
            // number in the cast. CheckRange then applies the tighter limit of the program kind.
            if (offset < 0 || offset > 0xFFF) return bad("constant index out of range");
            r.number = DWORD(offset);
            return CheckRange(r) ? std::optional<Reg>(r) : std::nullopt;
        }
        size_t digits = n;
        while (digits < s.size() && std::isdigit(uint8_t(s[digits]))) ++digits;
        const std::string_view numberText = s.substr(n, digits - n);
        r.rest = s.substr(digits);
        // From here number decides the result: it is copied into r.number at the end. The output
        // registers written without digits set it themselves to 0, 1 or 2, matching the D3DSRO
        // values, and so pass the test for a missing number.
        auto number = Number(numberText);
        if (kind_ == Kind::Vertex) {
            if (prefix == "r") r.type = D3DSPR_TEMP;
            else if (prefix == "v") r.type = D3DSPR_INPUT;
            else if (prefix == "c") r.type = D3DSPR_CONST;
            else if (prefix == "a") r.type = D3DSPR_ADDR;
            else if (prefix == "od") r.type = D3DSPR_ATTROUT;
            else if (prefix == "ot") r.type = D3DSPR_TEXCRDOUT;
            else if (prefix == "opos" && numberText.empty()) r.type = D3DSPR_RASTOUT, r.number = D3DSRO_POSITION, number = 0;
            else if (prefix == "ofog" && numberText.empty()) r.type = D3DSPR_RASTOUT, r.number = D3DSRO_FOG, number = 1;
            else if (prefix == "opts" && numberText.empty()) r.type = D3DSPR_RASTOUT, r.number = D3DSRO_POINT_SIZE, number = 2;
            else return bad("unknown register");
        } else {
            if (prefix == "r") r.type = D3DSPR_TEMP;
            else if (prefix == "v") r.type = D3DSPR_INPUT;
            else if (prefix == "c") r.type = D3DSPR_CONST;
            else if (prefix == "t") r.type = D3DSPR_TEXTURE;
            else return bad("unknown register");
        }
        if (!number) return bad("missing register number");
        r.number = *number;
        return CheckRange(r) ? std::optional<Reg>(r) : std::nullopt;
    }

    // The kinds need separate switches because their register sets differ, and because D3DSPR_ADDR
    // and D3DSPR_TEXTURE share one value, which means a0 in a vertex program and a t register in a
    // pixel program.
    bool CheckRange(const Reg& r) {
        unsigned limit;
        if (kind_ == Kind::Vertex) {
            switch (r.type) {
                case D3DSPR_TEMP: limit = 12; break;
                case D3DSPR_INPUT: limit = 16; break;
                case D3DSPR_CONST: limit = 256; break;
                case D3DSPR_ADDR: limit = 1; break;
                case D3DSPR_RASTOUT: limit = 3; break;
                case D3DSPR_ATTROUT: limit = 2; break;
                default: limit = 8; break;
            }
        } else {
            switch (r.type) {
                case D3DSPR_TEMP: limit = 2; break;
                case D3DSPR_INPUT: limit = 2; break;
                case D3DSPR_CONST: limit = 8; break;
                default: limit = 4; break;
            }
        }
        // Limits are counts, so the highest valid number is one less: r11 is the last temporary of
        // a vertex program and r1 that of a pixel program. With relative addressing just the
        // constant part is checked, as a0.x is not known until the program runs.
        if (r.number >= limit) {
            Error("register number " + std::to_string(r.number) + " is out of range");
            return false;
        }
        return true;
    }

    // Encodes the written register. For "mul_x2_sat r0.xyz" the text parsed is "_x2_sat.xyz",
    // which gives shift 1, saturation and a mask of the first three components. Modifiers may
    // therefore also stand after the register.
    std::optional<DWORD> Destination(std::string_view s, const std::string& modifiers, bool texture) {
        DWORD modifier = 0, shift = 0;
        auto reg = Register(s);
        if (!reg) return std::nullopt;
        // The instruction's modifiers first, then the register's mask.
        std::string glued = modifiers + std::string(reg->rest);
        std::string_view rest = glued;
        DWORD mask = D3DSP_WRITEMASK_ALL;
        while (!rest.empty()) {
            if (rest.front() == '.') {
                size_t n = 1;
                while (n < rest.size() && Component(rest[n]) >= 0) ++n;
                mask = 0;
                int last = -1;
                for (size_t i = 1; i < n; ++i) {
                    int c = Component(rest[i]);
                    // Components must rise strictly, which rules out both "zx" and a repeated
                    // "xx". Starting last at -1 lets the first one be x.
                    if (c <= last) {
                        Error("write mask components out of order in '" + std::string(s) + "'");
                        return std::nullopt;
                    }
                    last = c;
                    mask |= DWORD(D3DSP_WRITEMASK_0) << c;
                }
                if (n == 1) {
                    Error("empty write mask in '" + std::string(s) + "'");
                    return std::nullopt;
                }
                rest.remove_prefix(n);
            } else if (rest.front() == '_') {
                size_t n = 1;
                while (n < rest.size() && std::isalnum(uint8_t(rest[n]))) ++n;
                const std::string m = Lower(rest.substr(1, n - 1));
                // One saturation and one scale at most; _x8, _d4 and _d8 belong to ps.1.4.
                const bool scale = m == "x2" || m == "x4" || m == "d2";
                if (m == "x8" || m == "d4" || m == "d8") {
                    Error("modifier '_" + m + "' needs ps.1.4");
                    return std::nullopt;
                }
                // Relies on 0 meaning not given yet: each accepted scale sets a nonzero shift.
                // "_x2_d2" is therefore refused as well, although its two scales differ.
                if ((m == "sat" && modifier) || (scale && shift)) {
                    Error("modifier '_" + m + "' given twice in '" + std::string(s) + "'");
                    return std::nullopt;
                }
                if (m == "sat") modifier = D3DSPDM_SATURATE;
                else if (m == "x2") shift = 1;
                else if (m == "x4") shift = 2;
                else if (m == "d2") shift = 0xF;
                else {
                    Error("unknown destination modifier '_" + m + "'");
                    return std::nullopt;
                }
                rest.remove_prefix(n);
            } else {
                Error("unexpected '" + std::string(rest) + "' after the destination register");
                return std::nullopt;
            }
        }
        if (reg->relative) {
            Error("a destination cannot be addressed relatively");
            return std::nullopt;
        }
        // In ps.1.0 to ps.1.3 arithmetic may also write t registers, which then serve as
        // temporaries; texture addressing writes only its own t register.
        const bool writable = kind_ == Kind::Vertex
                                  ? reg->type != D3DSPR_INPUT && reg->type != D3DSPR_CONST
                                  : reg->type == D3DSPR_TEMP || reg->type == D3DSPR_TEXTURE;
        if (!writable || (texture && reg->type != D3DSPR_TEXTURE)) {
            Error("register in '" + std::string(s) + "' cannot be written here");
            return std::nullopt;
        }
        if (kind_ == Kind::Vertex && (modifier || shift)) {
            Error("vertex programs have no destination modifiers");
            return std::nullopt;
        }
        return shader::DestinationToken(reg->type, reg->number, mask, modifier, shift);
    }

    // Encodes a read register. A leading '-' or "1-" is taken off before Register runs; the
    // swizzle and suffix that follow are read from what it leaves.
    std::optional<DWORD> Source(std::string_view s) {
        const std::string_view whole = s;
        bool negate = false, complement = false;
        if (!s.empty() && s.front() == '-') {
            negate = true;
            s = Trim(s.substr(1));
        } else if (!s.empty() && s.front() == '1') {
            // Spaces are allowed around the minus, as in "1 - r0". A '1' without a minus is left
            // in place, and Register then refuses the operand.
            std::string_view after = Trim(s.substr(1));
            if (!after.empty() && after.front() == '-') {
                complement = true;
                s = Trim(after.substr(1));
            }
        }
        auto reg = Register(s);
        if (!reg) return std::nullopt;
        std::string_view rest = reg->rest;
        DWORD swizzle = D3DSP_NOSWIZZLE;
        std::string suffix;
        while (!rest.empty()) {
            if (rest.front() == '.') {
                size_t n = 1;
                while (n < rest.size() && Component(rest[n]) >= 0) ++n;
                // n counts the dot too, so 2 to 5 means one to four components.
                if (n == 1 || n > 5) {
                    Error("bad swizzle in '" + std::string(whole) + "'");
                    return std::nullopt;
                }
                // A short swizzle repeats its last component.
                int comps[4];
                for (size_t i = 0; i < 4; ++i) comps[i] = Component(rest[std::min(i + 1, n - 1)]);
                swizzle = 0;
                // Two bits for each component, the first one lowest. ".xy" becomes x, y, y, y,
                // which is 0 + (1 << 2) + (1 << 4) + (1 << 6) = 0x54 before the field's shift.
                for (int i = 0; i < 4; ++i) swizzle |= DWORD(comps[i]) << (D3DSP_SWIZZLE_SHIFT + 2 * i);
                rest.remove_prefix(n);
            } else if (rest.front() == '_') {
                size_t n = 1;
                while (n < rest.size() && std::isalnum(uint8_t(rest[n]))) ++n;
                suffix = Lower(rest.substr(1, n - 1));
                rest.remove_prefix(n);
            } else {
                Error("unexpected '" + std::string(rest) + "' after the source register");
                return std::nullopt;
            }
        }
        // The token has one field for the source modifier, so a minus and a suffix must merge into
        // one combined value: "-r0_bias" becomes D3DSPSM_BIASNEG. There is none for "1-" together
        // with another modifier, hence the error.
        DWORD modifier = D3DSPSM_NONE;
        if (complement) {
            if (negate || !suffix.empty()) {
                Error("'1-' does not combine with other source modifiers");
                return std::nullopt;
            }
            modifier = D3DSPSM_COMP;
        } else if (suffix.empty()) {
            modifier = negate ? D3DSPSM_NEG : D3DSPSM_NONE;
        } else if (suffix == "bias") {
            modifier = negate ? D3DSPSM_BIASNEG : D3DSPSM_BIAS;
        } else if (suffix == "bx2") {
            modifier = negate ? D3DSPSM_SIGNNEG : D3DSPSM_SIGN;
        } else if (suffix == "x2" || suffix == "dz" || suffix == "db" || suffix == "dw" || suffix == "da") {
            Error("source modifier '_" + suffix + "' needs ps.1.4");
            return std::nullopt;
        } else {
            Error("unknown source modifier '_" + suffix + "'");
            return std::nullopt;
        }
        if (kind_ == Kind::Vertex && modifier != D3DSPSM_NONE && modifier != D3DSPSM_NEG) {
            Error("vertex programs only negate sources");
            return std::nullopt;
        }
        // The output registers of a vertex program are write-only. Each register type that
        // Register accepts for pixel programs can be read.
        const bool readable = kind_ == Kind::Pixel || reg->type == D3DSPR_TEMP || reg->type == D3DSPR_INPUT ||
                              reg->type == D3DSPR_CONST || reg->type == D3DSPR_ADDR;
        if (!readable) {
            Error("register in '" + std::string(whole) + "' cannot be read");
            return std::nullopt;
        }
        return shader::SourceToken(reg->type, reg->number, swizzle, modifier, reg->relative);
    }

    std::string_view text_;
    std::map<std::string, std::string> defines_;
    std::vector<bool> conditions_;
    int line_ = 0;
    Kind kind_ = Kind::Vertex;
    int minor_ = 0;
};

// Copies the data into a new buffer that the caller must release. On failure *out is left as it
// was, so callers set it to null beforehand.
HRESULT ToBuffer(const void* data, size_t bytes, LPD3DXBUFFER* out) {
    LPD3DXBUFFER buffer = nullptr;
    HRESULT hr = D3DXCreateBuffer(DWORD(bytes), &buffer);
    if (FAILED(hr)) return hr;
    if (bytes) std::memcpy(buffer->GetBufferPointer(), data, bytes);
    *out = buffer;
    return S_OK;
}

}  // namespace

HRESULT D3DXAssembleShader(LPCVOID srcData, UINT srcDataLen, DWORD flags, LPD3DXBUFFER* constants,
                           LPD3DXBUFFER* compiledShader, LPD3DXBUFFER* compilationErrors) {
    // The outputs are cleared before any check, so a caller can test or release them whichever way
    // the call ends.
    if (constants) *constants = nullptr;
    if (compiledShader) *compiledShader = nullptr;
    if (compilationErrors) *compilationErrors = nullptr;
    if (!compiledShader) return D3DERR_INVALIDCALL;
    if (!srcData) return D3DXERR_INVALIDDATA;
    HRESULT injected;
    if (tessark::d3d8::InjectedFailure(tessark::d3d8test::Call::AssembleShader, &injected))
        return injected;
    // Programs are checked the same way whatever the flags; no debug information is added.
    (void)flags;
    Assembler assembler(std::string_view(static_cast<const char*>(srcData), srcDataLen));
    if (!assembler.Run()) {
        // The extra byte includes the terminating null, so the buffer can be read as a C string.
        // If this buffer cannot be created, the call still reports invalid data and the error
        // output stays null.
        if (compilationErrors) ToBuffer(assembler.errors.c_str(), assembler.errors.size() + 1, compilationErrors);
        return D3DXERR_INVALIDDATA;
    }
    HRESULT hr = ToBuffer(assembler.tokens.data(), assembler.tokens.size() * sizeof(DWORD), compiledShader);
    if (FAILED(hr)) return hr;
    // A program without vertex 'def' lines succeeds with *constants left null, so callers must
    // test it before use.
    if (constants && !assembler.constants.empty()) {
        hr = ToBuffer(assembler.constants.data(), assembler.constants.size() * sizeof(DWORD), constants);
        // All or nothing: the shader buffer already made is released here, so a failed call leaves
        // no buffer for the caller to free.
        if (FAILED(hr)) {
            (*compiledShader)->Release();
            *compiledShader = nullptr;
            return hr;
        }
    }
    return S_OK;
}
