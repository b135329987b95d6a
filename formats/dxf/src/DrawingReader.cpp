/*
 * Turns the group pairs of a text DXF into a Drawing in one forward pass. Read walks the sections
 * and gives the four it knows to their own methods. Those pull pairs through Next into the shared
 * cur_, read a record until a code 0 pair opens the next one, and return that pair with Push for
 * the enclosing loop. HEADER sets utf8_ and page_, which Text consults, so it has to come before
 * the strings it governs. With a sink, the entities of ENTITIES are handed out as they are read,
 * while block contents stay in the Drawing.
 */
#include "dxf/CodePage.h"
#include "dxf/Dxf.h"
#include "utils/Text.h"
#include "EntityLowering.h"
#include "dxf/Groups.h"
#include "utils/ValueConversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace dxf {

namespace {

// cp1252 0x80-0x9F; the rest of the upper half is Latin-1.
const char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                  0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                  0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char16_t cp) { out += Util::Utf16ToUtf8(std::u16string_view(&cp, 1)); }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The current pair as the reader uses it: the code, the value (trimmed for
// group 0) and the line that faults of the value name.
struct Pair {
    int code = 0;
    // A view that the next call of Next replaces, so what must outlive the pair is copied into a
    // string first, as ReadEntities does with kind.
    std::string_view value;
    size_t line = 0;
};

// A record has no end mark of its own and is known to be over only when the next code 0 pair has
// been read, hence the one pair of lookahead. Next leaves cur_ as it was when the bytes run out,
// so a message raised then names the last line read.
class Reader {
public:
    Reader(LineSource& lines, DrawingSink* sink) : groups_(lines), sink_(sink) {}

    Drawing Read() {
        Drawing d;
        bool sawEof = false;
        // One turn per section. A section method returns with its ENDSEC consumed, so the next
        // pair must be SECTION or EOF. Bytes that stop without an EOF record count as cut short,
        // and whatever follows EOF is not looked at.
        while (Next()) {
            Expect0();
            if (cur_.value == "EOF") {
                sawEof = true;
                break;
            }
            if (cur_.value != "SECTION") Fail("SECTION expected, found \"" + std::string(cur_.value) + "\"");
            if (!Next() || cur_.code != 2) Fail("section name expected");
            const std::string name(Trim(cur_.value));
            if (name == "HEADER")
                ReadHeader(d);
            else if (name == "TABLES")
                ReadTables(d);
            else if (name == "BLOCKS")
                ReadBlocks(d);
            else if (name == "ENTITIES")
                ReadEntities(d.entities, d, "ENDSEC", sink_);
            else
                SkipSection();
        }
        if (!sawEof) Fail("end of file before EOF");
        return d;
    }

private:
    static std::string_view Trim(std::string_view s) { return TrimBlanks(s); }

    [[noreturn]] void Fail(const std::string& what, DxfError::Fault fault = DxfError::Fault::Other, std::string text = {}) const {
        // The position comes from cur_.line, so that field must hold the faulty line before this
        // is called.
        throw DxfError("DXF read error at line " + std::to_string(cur_.line) + ": " + what, fault, cur_.line, std::move(text));
    }

    // Reads the next group; false at the end of the bytes.
    bool Next() {
        // A GroupError leaves as a DxfError through Fail. Its line is copied into cur_ first, as
        // cur_ still describes the pair before.
        try {
            if (!groups_.Next()) return false;
        } catch (const GroupError& e) {
            cur_.line = e.line;
            if (e.kind == GroupError::BadCode)
                Fail("group code expected, found \"" + e.codeText.substr(0, 40) + "\"", DxfError::Fault::BadCode, e.codeText);
            Fail("value of group code " + std::to_string(std::stoi(e.codeText)) + " missing", DxfError::Fault::MissingValue,
                 e.codeText);
        }
        cur_.line = groups_.ValueLine();  // faults of a value name the value's line
        cur_.code = groups_.Code();
        // Only the record names of code 0 are trimmed. Other values keep their blanks, which may
        // belong to a text, and the places that need a bare word call Trim themselves.
        cur_.value = cur_.code == 0 ? groups_.Trimmed() : groups_.Value();
        return true;
    }
    void Push() { groups_.Push(); }

    void Expect0() {
        if (cur_.code != 0) Fail("group code 0 expected, found " + std::to_string(cur_.code));
    }

    double Number() const {
        double v = 0;
        if (!ParseReal(cur_.value, v))
            Fail("number expected for group code " + std::to_string(cur_.code) + ", found \"" +
                     std::string(Trim(cur_.value).substr(0, 40)) + "\"",
                 DxfError::Fault::BadNumber, std::string(Trim(cur_.value)));
        return v;
    }
    // A number of a record converted to other kinds: a damaged one reads as
    // NaN and leaves its shape out rather than the whole file.
    double NumberOrNaN() const {
        double v = 0;
        return ParseReal(cur_.value, v) ? v : std::nan("");
    }
    int Int() const {
        // Integers are parsed as reals, so 7.9 is cut to 7. The range test is a negation so that
        // NaN, which fails both comparisons, is refused too; casting it or a value outside the
        // range to int would be undefined.
        const double v = Number();
        if (!(v > -2147483648.0 && v < 2147483648.0))
            Fail("integer out of range", DxfError::Fault::OutOfRange, std::string(Trim(cur_.value)));
        return static_cast<int>(v);
    }

    std::string Text() const {
        // a drawing's own code page other than 1252: the whole value to UTF-8
        // first (a double-byte page's second byte may look like ASCII)
        std::string decoded;
        // A value of plain ASCII skips the conversion whatever the page is, and utf8_ wins over
        // page_ when the header gives both.
        const bool paged = !utf8_ && !page_.empty() && std::any_of(cur_.value.begin(), cur_.value.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
        });
        if (paged) decoded = DecodeDxfText(cur_.value, page_);
        const std::string_view s = paged ? std::string_view(decoded) : std::string_view(cur_.value);
        std::string out;
        out.reserve(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            // An escape is seven characters: backslash, U, + and four hex digits. For 00B0 cp
            // grows as 0, 0, 11, 176, the degree sign; i then moves by 6 and the loop's own step
            // makes it 7. With a bad digit or too few characters nothing is skipped and the
            // backslash is copied like any other character.
            if (c == '\\' && i + 7 <= s.size() && s.substr(i + 1, 2) == "U+") {
                char16_t cp = 0;
                bool ok = true;
                for (size_t k = 0; ok && k < 4; ++k) {
                    const int h = HexDigit(s[i + 3 + k]);
                    if (h < 0)
                        ok = false;
                    else
                        cp = static_cast<char16_t>(cp * 16 + h);
                }
                if (ok) {
                    AppendUtf8(out, cp);
                    i += 6;
                    continue;
                }
            }
            // ASCII and bytes already in UTF-8 are copied as they are. The rest is cp1252: 0x80
            // takes entry 0 of the table, U+20AC, and 0x96 entry 22, U+2013, while 0xE9 is its own
            // code point, U+00E9.
            if (c < 0x80 || utf8_ || paged) {
                out += static_cast<char>(c);
            } else {
                AppendUtf8(out, c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<char16_t>(c));
            }
        }
        return out;
    }

    // Looks only at code 0 pairs, so a text value that happens to read ENDSEC does not end the
    // section.
    void SkipSection() {
        while (Next()) {
            if (cur_.code == 0 && cur_.value == "ENDSEC") return;
            if (cur_.code == 0 && cur_.value == "EOF") Fail("ENDSEC missing");
        }
        Fail("end of file inside a section");
    }

    // A variable is a code 9 pair with its name followed by pairs with its value, so var keeps the
    // name until the next code 9. Variables other than the two handled below are read and dropped.
    void ReadHeader(Drawing& d) {
        std::string var;
        while (Next()) {
            if (cur_.code == 0) {
                if (cur_.value == "ENDSEC") return;
                Fail("ENDSEC of HEADER expected");
            }
            if (cur_.code == 9) {
                var = std::string(Trim(cur_.value));
            } else if (var == "$ACADVER" && cur_.code == 1) {
                const std::string v(Trim(cur_.value));
                if (!DxfVersionFromAcadVer(v, d.version)) Fail("unsupported $ACADVER \"" + v + "\"");
                // From AC1021 on the strings are UTF-8. Without $ACADVER utf8_ stays false, and
                // bytes above ASCII go through page_ or cp1252.
                utf8_ = d.version >= DxfVersion::R2007;
            } else if (var == "$DWGCODEPAGE" && cur_.code == 3) {
                // texts before AC1021 are in this page; 1252's own table is the quick path
                const std::string page = IconvCodePage(std::string(Trim(cur_.value)));
                page_ = page == "windows-1252" ? std::string() : page;
            }
        }
        Fail("end of file inside HEADER");
    }

    // Tables are not told apart: LAYER and LTYPE records are picked out wherever they stand in the
    // section, and records of other kinds are read up to the next code 0 and dropped. The record
    // count that a table states in group 70 is not used.
    void ReadTables(Drawing& d) {
        while (Next()) {
            Expect0();
            if (cur_.value == "ENDSEC") return;
            if (cur_.value == "TABLE" || cur_.value == "ENDTAB") {
                // Skip the table head up to its first record.
                while (Next() && cur_.code != 0) {
                }
                Push();
                continue;
            }
            if (cur_.value == "LAYER") {
                Layer l;
                while (Next() && cur_.code != 0) {
                    if (cur_.code == 2)
                        l.name = Text();
                    else if (cur_.code == 62)
                        l.color = Int();
                    else if (cur_.code == 6)
                        l.linetype = Text();
                    else if (cur_.code == 70)
                        l.flags = Int();
                }
                Push();
                // The sink sees the layer before the move into d.layers, which may leave l empty.
                // The Drawing stores layers with or without a sink.
                if (sink_) sink_->OnLayer(l);
                d.layers.push_back(std::move(l));
            } else if (cur_.value == "LTYPE") {
                Linetype t;
                while (Next() && cur_.code != 0) {
                    if (cur_.code == 2)
                        t.name = Text();
                    else if (cur_.code == 3)
                        t.description = Text();
                    else if (cur_.code == 49)
                        t.pattern.push_back(Number());
                }
                Push();
                d.linetypes.push_back(std::move(t));
            } else if (cur_.value == "EOF") {
                Fail("ENDSEC of TABLES missing");
            } else {
                while (Next() && cur_.code != 0) {
                }
                Push();
            }
        }
        Fail("end of file inside TABLES");
    }

    // A block is its head groups, its entities and an ENDBLK record with groups of its own. The
    // head loop stops at the first entity or at ENDBLK, so an empty block goes through
    // ReadEntities too and comes out with no entities.
    void ReadBlocks(Drawing& d) {
        while (Next()) {
            Expect0();
            if (cur_.value == "ENDSEC") return;
            if (cur_.value != "BLOCK") Fail("BLOCK expected, found \"" + std::string(cur_.value) + "\"");
            Block b;
            while (Next() && cur_.code != 0) {
                if (cur_.code == 2)
                    b.name = Text();
                else if (cur_.code == 70)
                    b.flags = Int();
                else if (cur_.code == 10)
                    b.base.x = Number();
                else if (cur_.code == 20)
                    b.base.y = Number();
                else if (cur_.code == 30)
                    b.base.z = Number();
            }
            Push();
            // No sink is passed, so the contents stay with the block even when sink_ is set. On
            // return cur_ holds ENDBLK, whose groups the next loop passes over.
            ReadEntities(b.entities, d, "ENDBLK");
            while (Next() && cur_.code != 0) {
            }
            Push();
            // Model and paper space blocks of R13 and later are the layouts
            // themselves; their entities live in ENTITIES.
            const bool layout = !b.name.empty() && b.name[0] == '*' &&
                                (b.name.rfind("*Model_Space", 0) == 0 || b.name.rfind("*Paper_Space", 0) == 0 ||
                                 b.name.rfind("*MODEL_SPACE", 0) == 0 || b.name.rfind("*PAPER_SPACE", 0) == 0);
            // A layout block is read in full before it is dropped, because its records have to be
            // consumed either way. The test matches prefixes, so *Paper_Space0 is left out as
            // well.
            if (!layout) d.blocks.push_back(std::move(b));
        }
        Fail("end of file inside BLOCKS");
    }

    // Takes the groups shared by the entity kinds and tells whether it used the pair. It is asked
    // first, so these codes do not reach the branches of a kind, nor the groups collected for
    // HATCH, ELLIPSE, SPLINE and MTEXT.
    bool Common(Entity& e) {
        switch (cur_.code) {
            case 8:
                e.layer = Text();
                return true;
            case 6:
                e.linetype = Text();
                return true;
            case 62:
                e.color = Int();
                return true;
            case 67:
                e.paperSpace = Int() == 1;
                return true;
            case 210:
                e.extrusion.x = Number();
                return true;
            case 220:
                e.extrusion.y = Number();
                return true;
            case 230:
                e.extrusion.z = Number();
                return true;
            default:
                return false;
        }
    }

    // Fills x, y or z from the codes base, base + 10 and base + 20, so base 11 answers to 11, 21
    // and 31. False means that the pair is not of this point and is still to be handled.
    bool Point(Vec3& p, int base) {
        if (cur_.code == base)
            p.x = Number();
        else if (cur_.code == base + 10)
            p.y = Number();
        else if (cur_.code == base + 20)
            p.z = Number();
        else
            return false;
        return true;
    }

    // Entities up to the end marker (left unread), into out or handed to the
    // sink; POLYLINE takes its VERTEX records and SEQEND, INSERT its attributes.
    void ReadEntities(std::vector<Entity>& out, Drawing& d, std::string_view endMarker, DrawingSink* sink = nullptr) {
        // With a sink, out stays empty for the whole call, so the entities of the Drawing that
        // Read returns are empty then.
        const auto keep = [&](Entity&& e) {
            if (sink)
                sink->OnEntity(std::move(e));
            else
                out.push_back(std::move(e));
        };
        while (Next()) {
            Expect0();
            if (cur_.value == endMarker) return;
            // These names mean that the end marker is missing. Without the test they would be
            // counted as skipped entities and the rest of the file taken as part of this list.
            if (cur_.value == "EOF" || cur_.value == "ENDSEC" || cur_.value == "SECTION")
                Fail(std::string(endMarker) + " expected, found \"" + std::string(cur_.value) + "\"");
            const std::string kind(cur_.value);
            Entity e;
            e.line = cur_.line - 1;
            bool kept = true;
            bool attribsFollow = false;
            if (kind == "LINE") {
                e.type = EntityType::Line;
                while (Next() && cur_.code != 0)
                    if (!Common(e) && !Point(e.p[0], 10)) Point(e.p[1], 11);
            } else if (kind == "CIRCLE" || kind == "ARC") {
                e.type = kind == "ARC" ? EntityType::Arc : EntityType::Circle;
                while (Next() && cur_.code != 0) {
                    if (Common(e) || Point(e.p[0], 10)) continue;
                    if (cur_.code == 40)
                        e.radius = Number();
                    else if (cur_.code == 50)
                        e.startAngle = Number();
                    else if (cur_.code == 51)
                        e.endAngle = Number();
                }
            } else if (kind == "POINT") {
                e.type = EntityType::Point;
                while (Next() && cur_.code != 0)
                    if (!Common(e)) Point(e.p[0], 10);
            } else if (kind == "TEXT") {
                e.type = EntityType::Text;
                e.height = 1;
                while (Next() && cur_.code != 0) {
                    if (Common(e) || Point(e.p[0], 10)) continue;
                    if (Point(e.p[1], 11))
                        e.hasAlignPoint = true;
                    else if (cur_.code == 1)
                        e.text = Text();
                    else if (cur_.code == 7)
                        e.style = Text();
                    else if (cur_.code == 40)
                        e.height = Number();
                    else if (cur_.code == 50)
                        e.rotation = Number();
                    else if (cur_.code == 71)
                        e.textGeneration = Int();
                    else if (cur_.code == 72)
                        e.hAlign = Int();
                    else if (cur_.code == 73)
                        e.vAlign = Int();
                }
            } else if (kind == "INSERT") {
                e.type = EntityType::Insert;
                // The text field holds the block name here, which WriteDxf looks up with
                // FindBlock. A nonzero 66 says that ATTRIB records follow; they are read further
                // down, once this record is over.
                while (Next() && cur_.code != 0) {
                    if (Common(e) || Point(e.p[0], 10)) continue;
                    if (cur_.code == 2)
                        e.text = Text();
                    else if (cur_.code == 41)
                        e.scale.x = Number();
                    else if (cur_.code == 42)
                        e.scale.y = Number();
                    else if (cur_.code == 43)
                        e.scale.z = Number();
                    else if (cur_.code == 50)
                        e.rotation = Number();
                    else if (cur_.code == 66)
                        attribsFollow = Int() != 0;
                }
            } else if (kind == "3DFACE") {
                e.type = EntityType::Face3d;
                while (Next() && cur_.code != 0) {
                    if (Common(e)) continue;
                    // The units digit is the corner and the tens digit the axis: 23 is y of p[3],
                    // 31 is z of p[1]. A code such as 14 fails the remainder test.
                    if (cur_.code >= 10 && cur_.code <= 33 && cur_.code % 10 <= 3) {
                        Vec3& p = e.p[static_cast<size_t>(cur_.code % 10)];
                        (cur_.code < 20 ? p.x : cur_.code < 30 ? p.y : p.z) = Number();
                    } else if (cur_.code == 70) {
                        e.flags = Int();
                    }
                }
            } else if (kind == "LWPOLYLINE") {
                e.type = EntityType::LwPolyline;
                while (Next() && cur_.code != 0) {
                    if (Common(e)) continue;
                    // A 10 opens a vertex, and the 20 and 42 after it belong to the newest one.
                    // Either of them ahead of the first 10 is ignored, since back() on an empty
                    // vector is undefined.
                    if (cur_.code == 10) {
                        e.vertices.emplace_back();
                        e.vertices.back().p.x = Number();
                    } else if (cur_.code == 20 && !e.vertices.empty()) {
                        e.vertices.back().p.y = Number();
                    } else if (cur_.code == 42 && !e.vertices.empty()) {
                        e.vertices.back().bulge = Number();
                    } else if (cur_.code == 70) {
                        e.flags = Int() & 1;
                    } else if (cur_.code == 38) {
                        e.elevation = Number();
                    }
                }
            } else if (kind == "POLYLINE") {
                e.type = EntityType::Polyline;
                double elevation = 0;
                while (Next() && cur_.code != 0) {
                    if (Common(e)) continue;
                    // flags is cut down to two bits further on, while groupFlags keeps the value
                    // as read: 129 ends up as 1 in the one and 129 in the other.
                    if (cur_.code == 70)
                        e.flags = e.groupFlags = Int();
                    else if (cur_.code == 30)
                        elevation = Number();
                }
                Push();
                // The vertices are records of their own up to SEQEND and must be taken in here, as
                // the outer loop would meet VERTEX as an unknown kind.
                while (Next()) {
                    Expect0();
                    if (cur_.value == "SEQEND") {
                        while (Next() && cur_.code != 0) {
                        }
                        break;
                    }
                    if (cur_.value != "VERTEX") Fail("VERTEX or SEQEND expected");
                    Vertex v;
                    // A vertex starts at the polyline's height, and a group 30 of its own
                    // overrides that through Point.
                    v.p.z = elevation;
                    while (Next() && cur_.code != 0) {
                        if (Point(v.p, 10)) continue;
                        if (cur_.code == 42)
                            v.bulge = Number();
                        else if (cur_.code == 70)
                            v.flags = Int();
                    }
                    Push();
                    // Curve-fit and spline control points are not part of the outline.
                    if (!(v.flags & 16)) e.vertices.push_back(v);
                }
                // Next leaves cur_ untouched at the end of the bytes, so a code other than 0 means
                // that the pairs ran out before a following record.
                if (cur_.code != 0) Fail("end of file inside POLYLINE");
                // Meshes and polyface meshes are not carried.
                if (e.flags & (16 | 64)) kept = false;
                // Has to follow the mesh test, which looks at bits that this mask clears.
                e.flags &= 1 | 8;
            } else if (kind == "HATCH" || kind == "ELLIPSE" || kind == "SPLINE" || kind == "MTEXT") {
                // Kinds R12 lacks, carried as polylines and texts.
                kept = false;
                // The groups are gathered in file order and converted as a whole. One source
                // entity may yield several in made but counts once in convertedEntities; if it
                // yields none, it counts as skipped.
                std::vector<detail::Group> groups;
                while (Next() && cur_.code != 0) {
                    if (Common(e)) continue;
                    detail::Group g;
                    g.code = cur_.code;
                    if (detail::NumericCode(cur_.code))
                        g.number = NumberOrNaN();
                    else
                        g.text = Text();
                    groups.push_back(std::move(g));
                }
                std::vector<Entity> made;
                const bool approximated = kind == "HATCH"     ? detail::ConvertHatch(e, groups, made)
                                          : kind == "ELLIPSE" ? detail::ConvertEllipse(e, groups, made)
                                          : kind == "SPLINE"  ? detail::ConvertSpline(e, groups, made)
                                                              : detail::ConvertMText(e, groups, made);
                if (made.empty()) {
                    ++d.skippedEntities;
                } else {
                    ++d.convertedEntities;
                    if (approximated) ++d.approximatedEntities;
                    for (auto& m : made) keep(std::move(m));
                }
                // This branch does its own Push and leaves by continue, so the shared tail does
                // not count the entity a second time.
                Push();
                continue;
            } else {
                kept = false;
                while (Next() && cur_.code != 0) {
                }
            }
            Push();
            // The attributes are consumed but not stored. Each turn reads one record to its end;
            // end is noted beforehand because reading the groups of SEQEND replaces cur_.
            if (attribsFollow) {
                while (Next()) {
                    Expect0();
                    const bool end = cur_.value == "SEQEND";
                    if (!end && cur_.value != "ATTRIB") Fail("ATTRIB or SEQEND expected");
                    while (Next() && cur_.code != 0) {
                    }
                    Push();
                    if (end) break;
                }
            }
            if (kept)
                keep(std::move(e));
            else
                ++d.skippedEntities;
        }
        Fail("end of file before " + std::string(endMarker));
    }

    GroupReader groups_;
    DrawingSink* sink_ = nullptr;
    Pair cur_;
    bool utf8_ = false;
    std::string page_;  // the iconv name of the drawing's code page other than 1252, empty for 1252
};

}  // namespace

// Indexed by the enumerator's value, so the names must stay in the order of DxfVersion.
// VersionCode depends on the same order, and a new version needs an entry at the same place in
// both tables.
const char* AcadVer(DxfVersion v) {
    static const char* names[] = {"AC1009", "AC1012", "AC1014", "AC1015", "AC1018", "AC1021", "AC1024", "AC1027"};
    return names[static_cast<int>(v)];
}

int VersionCode(DxfVersion v) {
    static const int codes[] = {16, 19, 21, 23, 25, 27, 29, 31};
    return codes[static_cast<int>(v)];
}

bool DxfVersionFromAcadVer(const std::string& acadver, DxfVersion& v) {
    // Files older than R12 read as R12, newer ones as 2013: the entities carried are the same.
    static const char* older[] = {"AC1006", "AC1004", "AC1002", "AC2.10", "AC1.50"};
    for (const char* o : older)
        if (acadver == o) {
            v = DxfVersion::R12;
            return true;
        }
    // Searches the names of AcadVer by index, so AC1015 is found at 3. The upper bound must not
    // pass the last entry of that table. If nothing matches, v is left untouched and ReadHeader
    // raises the error.
    for (int i = 0; i <= static_cast<int>(DxfVersion::R2013); ++i) {
        if (acadver == AcadVer(static_cast<DxfVersion>(i))) {
            v = static_cast<DxfVersion>(i);
            return true;
        }
    }
    if (acadver == "AC1032") {
        v = DxfVersion::R2013;
        return true;
    }
    return false;
}

// A linear search with exact, case-sensitive comparison; of two blocks with one name the first is
// found. The pointer goes into blocks and must not be used after that vector has grown or gone.
const Block* Drawing::FindBlock(const std::string& name) const {
    for (const auto& b : blocks)
        if (b.name == name) return &b;
    return nullptr;
}

Drawing ReadDxf(std::string_view bytes) {
    TextLines lines(text::WithoutUtf8Bom(bytes));
    Reader reader(lines, nullptr);
    if (bytes.substr(0, 22) == "AutoCAD Binary DXF\r\n\x1a")
        throw DxfError("DXF read error at line 0: binary DXF is not supported");
    return reader.Read();
}

// The sink gets layers and entities during the call, but the blocks are reachable only from the
// returned Drawing, so an INSERT cannot be resolved through it while it is being delivered.
Drawing ReadDxf(LineSource& lines, DrawingSink& sink) { return Reader(lines, &sink).Read(); }

Drawing ReadDxfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DxfError("Can't open file \"" + path + "\": " + std::strerror(errno));
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file gets past this test and is refused by Read, which needs an EOF record.
    if (in.bad()) throw DxfError("Can't read file \"" + path + "\"");
    std::string bytes = ss.str();
    // A DWG file starts with its version code and has no group codes.
    if (bytes.size() >= 6 && bytes.compare(0, 4, "AC10") == 0 && bytes.find('\n') > 6)
        throw DxfError("\"" + path + "\" is a DWG drawing, not DXF: DWG is read through cadconv (platform/cad)");
    return ReadDxf(bytes);
}

}  // namespace dxf
