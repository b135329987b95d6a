/*
 * Serialises a Drawing into DXF text held in one growing string, out_. Write puts out the sections
 * in file order; from R13 on, Tables has to run before Blocks and the entities, because it assigns
 * the block record handles that they name as owners. Handles come from one running counter, and
 * the header's $HANDSEED is filled in after the last of them is taken. The text is UTF-8 while it
 * is built, and for versions before R2007 a final pass recodes it into a code page.
 */
#include "dxf/CodePage.h"
#include "dxf/Dxf.h"
#include "dxf/Fragments.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace dxf {

namespace {

// The text of a real value in buf (40 chars), without a string of its own.
std::string_view Num(double v, char* buf) {
    if (v == 0) return "0.0";  // also -0
    // At most 16 significant digits, so 0.1 + 0.2 comes out as 0.3. A whole number gets a mark of
    // being real, 5 becoming 5.0, while 2.5 and 1e+20 are left alone; the n in the test catches
    // nan and inf. Stopping at 37 of the 40 characters leaves room for the added ".0". The view
    // points into buf and lasts only as long as that does.
    char* end = std::to_chars(buf, buf + 37, v, std::chars_format::general, 16).ptr;
    if (std::find_if(buf, end, [](char c) { return c == '.' || c == 'e' || c == 'n'; }) == end) {
        *end++ = '.';
        *end++ = '0';
    }
    return {buf, static_cast<size_t>(end - buf)};
}

// Keeps a reference to the drawing, which must outlive it, and serves for a single Write: out_ is
// moved away at the end and the handle counter is not reset. modern_ decides between output with
// handles, owners and subclass markers and the plain form of R12.
class Writer {
public:
    Writer(const Drawing& d, DxfVersion v) : d_(d), v_(v), modern_(v >= DxfVersion::R13) {}

    std::string Write() {
        Header();
        Tables();
        Blocks();
        Section("ENTITIES");
        for (const auto& e : d_.entities) Entity(e, e.paperSpace ? paperRecord_ : modelRecord_);
        G(0, "ENDSEC");
        if (modern_) Objects();
        G(0, "EOF");
        // $HANDSEED is known only now: it sits at a fixed place in the header.
        if (modern_) out_.replace(seedAt_, 8, Hex8(next_));
        // Comes after the seed is patched, because recoding rebuilds out_, and a page name of
        // another length would shift the digits away from seedAt_.
        if (v_ < DxfVersion::R2007) ToCodePage();
        return std::move(out_);
    }

    const std::vector<std::pair<std::string, std::string>>& Renamed() const { return renamed_; }

private:
    // The code page that holds the drawing's texts (the most of them), its
    // names readable in it, \U+XXXX for the other texts' missing letters.
    void ToCodePage() {
        DxfPageEncoder encoder;
        const auto lines = [&](auto&& each) {
            for (size_t at = 0; at < out_.size();) {
                const size_t end = out_.find('\n', at);
                each(std::string_view(out_).substr(at, (end == std::string::npos ? out_.size() : end) - at));
                at = end == std::string::npos ? out_.size() : end + 1;
            }
        };
        // The page is chosen from all the lines and Encode works with that choice, so the text is
        // walked twice.
        lines([&](std::string_view l) { encoder.See(l); });
        encoder.Choose();
        std::string encoded;
        encoded.reserve(out_.size());
        bool codePage = false;
        lines([&](std::string_view l) {
            std::string e = encoder.Encode(l);
            // Header wrote ANSI_1252 before the page was known. The flag goes up at $DWGCODEPAGE,
            // stays up over the line with code 3 and falls at the first match, so a text further
            // on that reads ANSI_1252 is not exchanged.
            if (codePage && e == "ANSI_1252") e = DxfCodePageName(encoder.CodePage()), codePage = false;
            if (l == "$DWGCODEPAGE") codePage = true;
            encoded += e;
            encoded += '\n';
        });
        out_ = std::move(encoded);
        renamed_ = encoder.Renamed();
    }

    void G(int code, std::string_view value) { AppendPair(out_, code, value, "\n"); }
    void G(int code, const std::string& value) { G(code, std::string_view(value)); }
    // Without this overload a literal would fit string_view and std::string equally well and the
    // call would not compile.
    void G(int code, const char* value) { G(code, std::string_view(value)); }
    void G(int code, double v) {
        char buf[40];
        G(code, Num(v, buf));
    }
    // An int variable given to G would convert to double and come out as 1.0 instead of 1.
    void I(int code, int v) { G(code, std::to_string(v)); }
    void T(int code, const std::string& text) { G(code, Encode(text)); }
    void P(int base, const Vec3& p, bool z = true) {
        G(base, p.x);
        G(base + 10, p.y);
        if (z) G(base + 20, p.z);
    }

    // Line breaks would break the pairs; texts stay UTF-8 here, and before
    // AC1021 the whole drawing goes into a code page at the end (Write).
    std::string Encode(const std::string& s) const { return DxfValue(s); }

    static std::string Hex(unsigned h) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%X", h);
        return buf;
    }
    // Padded to eight digits, since the result overwrites the eight zeros that Header left in the
    // text.
    static std::string Hex8(unsigned h) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08X", h);
        return buf;
    }
    // The only place that advances next_, so no handle is given out twice. After the last call
    // next_ itself is still free and becomes the seed.
    unsigned NewHandle() { return next_++; }
    void Handle(unsigned h, unsigned owner) {
        G(5, Hex(h));
        G(330, Hex(owner));
    }

    void Section(const char* name) {
        G(0, "SECTION");
        G(2, name);
    }

    void Header() {
        Section("HEADER");
        G(9, "$ACADVER");
        G(1, AcadVer(v_));
        if (v_ < DxfVersion::R2007) {
            G(9, "$DWGCODEPAGE");
            G(3, "ANSI_1252");
        }
        if (modern_) {
            G(9, "$HANDSEED");
            // Written by hand so that seedAt_ is exactly the offset of the digits.
            out_ += "  5\n";
            seedAt_ = out_.size();
            out_ += "00000000\n";
        }
        G(9, "$TDCREATE");
        G(40, kFixedJulianDate);
        G(9, "$TDUPDATE");
        G(40, kFixedJulianDate);
        G(0, "ENDSEC");
    }

    // Opens a table and returns the handle that its records name as owner, or 0 for R12, where no
    // handles are written. The count goes out ahead of the records, so Tables has to complete its
    // lists before it calls this.
    unsigned TableHead(const char* name, int count) {
        G(0, "TABLE");
        G(2, name);
        unsigned h = 0;
        if (modern_) {
            h = NewHandle();
            Handle(h, 0);
            G(100, "AcDbSymbolTable");
        }
        I(70, count);
        if (modern_ && std::strcmp(name, "DIMSTYLE") == 0) G(100, "AcDbDimStyleTable");
        return h;
    }
    void Record(const char* kind, unsigned table, const char* subclass) {
        G(0, kind);
        if (modern_) {
            Handle(NewHandle(), table);
            G(100, "AcDbSymbolTableRecord");
            G(100, subclass);
        }
    }

    void Tables() {
        Section("TABLES");
        unsigned t = TableHead("VPORT", 0);
        G(0, "ENDTAB");

        // Line types: the file's, with the required ones first.
        std::vector<Linetype> types;
        for (const char* req : {"BYBLOCK", "BYLAYER", "CONTINUOUS"}) {
            if (!modern_ && std::strcmp(req, "CONTINUOUS") != 0) continue;
            Linetype lt;
            lt.name = modern_ ? (std::strcmp(req, "CONTINUOUS") == 0 ? "Continuous"
                                 : std::strcmp(req, "BYBLOCK") == 0  ? "ByBlock"
                                                                     : "ByLayer")
                              : req;
            lt.description = std::strcmp(req, "CONTINUOUS") == 0 ? "Solid line" : "";
            types.push_back(lt);
        }
        for (const auto& lt : d_.linetypes) {
            bool dup = false;
            // The comparison ignores case and runs over types as it grows, so a CONTINUOUS of the
            // drawing gives way to the required one and a repeated name is written once.
            for (const auto& x : types) dup = dup || strcasecmp(x.name.c_str(), lt.name.c_str()) == 0;
            if (!dup) types.push_back(lt);
        }
        t = TableHead("LTYPE", static_cast<int>(types.size()));
        for (const auto& lt : types) {
            Record("LTYPE", t, "AcDbLinetypeTableRecord");
            T(2, lt.name);
            I(70, 0);
            T(3, lt.description);
            I(72, 65);
            I(73, static_cast<int>(lt.pattern.size()));
            // Gaps are negative, so the pattern length is the sum of the magnitudes: 0.5, -0.25,
            // 0, -0.25 gives 4 elements and a total of 1.0.
            double total = 0;
            for (double x : lt.pattern) total += std::abs(x);
            G(40, total);
            for (double x : lt.pattern) {
                G(49, x);
                if (modern_) I(74, 0);
            }
        }
        G(0, "ENDTAB");

        std::vector<Layer> layers;
        bool hasZero = false;
        // EntityHead puts entities without a layer on layer 0 and BlockFrame names it too, so it
        // has to be in the table even if the drawing lacks it.
        for (const auto& l : d_.layers) hasZero = hasZero || l.name == "0";
        if (!hasZero) layers.push_back(Layer{"0", 7, "CONTINUOUS", 0});
        for (const auto& l : d_.layers) layers.push_back(l);
        t = TableHead("LAYER", static_cast<int>(layers.size()));
        for (const auto& l : layers) {
            Record("LAYER", t, "AcDbLayerTableRecord");
            T(2, l.name);
            // Bits above 4 are dropped, so 68 goes out as 4.
            I(70, l.flags & (1 | 2 | 4));
            I(62, l.color == 0 ? 7 : l.color);
            T(6, LinetypeName(l.linetype.empty() ? "CONTINUOUS" : l.linetype));
        }
        G(0, "ENDTAB");

        t = TableHead("STYLE", 1);
        Record("STYLE", t, "AcDbTextStyleTableRecord");
        G(2, "STANDARD");
        I(70, 0);
        G(40, 0.0);
        G(41, 1.0);
        G(50, 0.0);
        I(71, 0);
        G(42, 2.5);
        G(3, "txt");
        G(4, "");
        G(0, "ENDTAB");

        for (const char* name : {"VIEW", "UCS"}) {
            TableHead(name, 0);
            G(0, "ENDTAB");
        }
        t = TableHead("APPID", 1);
        Record("APPID", t, "AcDbRegAppTableRecord");
        G(2, "ACAD");
        I(70, 0);
        G(0, "ENDTAB");
        TableHead("DIMSTYLE", 0);
        G(0, "ENDTAB");

        if (modern_) {
            // The 2 counts the model and paper space records, written ahead of the drawing's
            // blocks. The handles kept here are passed on as owners by Write and Blocks.
            t = TableHead("BLOCK_RECORD", static_cast<int>(d_.blocks.size()) + 2);
            modelRecord_ = BlockRecord(t, "*Model_Space");
            paperRecord_ = BlockRecord(t, "*Paper_Space");
            for (const auto& b : d_.blocks) records_[b.name] = BlockRecord(t, b.name);
            G(0, "ENDTAB");
        }
        G(0, "ENDSEC");
    }

    // Stands apart from Record because the handle has to be returned, for use after the table is
    // closed.
    unsigned BlockRecord(unsigned table, const std::string& name) {
        G(0, "BLOCK_RECORD");
        const unsigned h = NewHandle();
        Handle(h, table);
        G(100, "AcDbSymbolTableRecord");
        G(100, "AcDbBlockTableRecord");
        T(2, name);
        return h;
    }

    // Line type names as the table spells them in this version.
    std::string LinetypeName(const std::string& name) const {
        if (strcasecmp(name.c_str(), "CONTINUOUS") == 0) return modern_ ? "Continuous" : "CONTINUOUS";
        if (strcasecmp(name.c_str(), "BYLAYER") == 0) return modern_ ? "ByLayer" : "BYLAYER";
        if (strcasecmp(name.c_str(), "BYBLOCK") == 0) return modern_ ? "ByBlock" : "BYBLOCK";
        return name;
    }

    // Wraps entities between BLOCK and ENDBLK, with record as the owner throughout. A null
    // entities is for the two layout blocks, whose contents go into the ENTITIES section instead.
    void BlockFrame(const std::string& name, const Vec3& base, int flags, unsigned record,
                    const std::vector<dxf::Entity>* entities) {
        G(0, "BLOCK");
        if (modern_) {
            Handle(NewHandle(), record);
            G(100, "AcDbEntity");
        }
        G(8, "0");
        if (modern_) G(100, "AcDbBlockBegin");
        T(2, name);
        I(70, flags & (1 | 2));
        P(10, base);
        T(3, name);
        G(1, "");
        if (entities)
            for (const auto& e : *entities) Entity(e, record);
        G(0, "ENDBLK");
        if (modern_) {
            Handle(NewHandle(), record);
            G(100, "AcDbEntity");
        }
        G(8, "0");
        if (modern_) G(100, "AcDbBlockEnd");
    }

    void Blocks() {
        Section("BLOCKS");
        if (modern_) {
            BlockFrame("*Model_Space", {}, 0, modelRecord_, nullptr);
            BlockFrame("*Paper_Space", {}, 0, paperRecord_, nullptr);
        }
        // Tables has entered each block name in records_ by now, so the lookup adds nothing new;
        // for R12 no owner is written and 0 will do.
        for (const auto& b : d_.blocks) BlockFrame(b.name, b.base, b.flags, modern_ ? records_[b.name] : 0, &b.entities);
        G(0, "ENDSEC");
    }

    // Must come before the Sub marker of the kind, as these groups belong to AcDbEntity. Defaults
    // are left out: no 67 for model space, no 6 for an empty line type, no 62 for color 256.
    void EntityHead(const char* kind, const dxf::Entity& e, unsigned owner) {
        G(0, kind);
        if (modern_) {
            Handle(NewHandle(), owner);
            G(100, "AcDbEntity");
            if (e.paperSpace) I(67, 1);
        } else if (e.paperSpace) {
            I(67, 1);
        }
        T(8, e.layer.empty() ? "0" : e.layer);
        if (!e.linetype.empty()) T(6, LinetypeName(e.linetype));
        if (e.color != 256) I(62, e.color);
    }
    void Extrusion(const dxf::Entity& e) {
        if (e.extrusion.x != 0 || e.extrusion.y != 0 || e.extrusion.z != 1) P(210, e.extrusion);
    }
    void Sub(const char* name) {
        if (modern_) G(100, name);
    }

    // Inside Writer the name Entity means this method, so the type has to be spelled dxf::Entity.
    // The order of groups within a case matters from R13 on, where a group belongs to the subclass
    // marker before it.
    void Entity(const dxf::Entity& e, unsigned owner) {
        switch (e.type) {
            case EntityType::Line:
                EntityHead("LINE", e, owner);
                Sub("AcDbLine");
                P(10, e.p[0]);
                P(11, e.p[1]);
                Extrusion(e);
                break;
            case EntityType::Circle:
            case EntityType::Arc:
                EntityHead(e.type == EntityType::Arc ? "ARC" : "CIRCLE", e, owner);
                Sub("AcDbCircle");
                P(10, e.p[0]);
                G(40, e.radius);
                Extrusion(e);
                if (e.type == EntityType::Arc) {
                    Sub("AcDbArc");
                    G(50, e.startAngle);
                    G(51, e.endAngle);
                }
                break;
            case EntityType::Point:
                EntityHead("POINT", e, owner);
                Sub("AcDbPoint");
                P(10, e.p[0]);
                Extrusion(e);
                break;
            case EntityType::Text:
                EntityHead("TEXT", e, owner);
                Sub("AcDbText");
                P(10, e.p[0]);
                G(40, e.height);
                T(1, e.text);
                if (e.rotation != 0) G(50, e.rotation);
                if (!e.style.empty()) T(7, e.style);
                if (e.hAlign) I(72, e.hAlign);
                if (e.hasAlignPoint) P(11, e.p[1]);
                Extrusion(e);
                // A TEXT carries this marker twice, and the vertical alignment belongs to the
                // second one, so 73 cannot move up to the 72.
                Sub("AcDbText");
                if (e.vAlign) I(73, e.vAlign);
                break;
            case EntityType::Insert:
                EntityHead("INSERT", e, owner);
                Sub("AcDbBlockReference");
                T(2, e.text);
                P(10, e.p[0]);
                if (e.scale.x != 1) G(41, e.scale.x);
                if (e.scale.y != 1) G(42, e.scale.y);
                if (e.scale.z != 1) G(43, e.scale.z);
                if (e.rotation != 0) G(50, e.rotation);
                Extrusion(e);
                break;
            case EntityType::Face3d:
                EntityHead("3DFACE", e, owner);
                Sub("AcDbFace");
                // Corner i uses the codes 10 + i, 20 + i and 30 + i, so the last one goes out as
                // 13, 23 and 33, which ReadEntities takes apart by digits again.
                for (int i = 0; i < 4; ++i) P(10 + i, e.p[static_cast<size_t>(i)]);
                if (e.flags) I(70, e.flags);
                break;
            case EntityType::LwPolyline:
                if (modern_) {
                    EntityHead("LWPOLYLINE", e, owner);
                    Sub("AcDbPolyline");
                    I(90, static_cast<int>(e.vertices.size()));
                    I(70, e.flags & 1);
                    if (e.elevation != 0) G(38, e.elevation);
                    for (const auto& v : e.vertices) {
                        P(10, v.p, false);
                        if (v.bulge != 0) G(42, v.bulge);
                    }
                    Extrusion(e);
                } else {
                    // R12 has no LWPOLYLINE, so the outline goes out as a POLYLINE whose VERTEX
                    // records share the one elevation.
                    Polyline(e, owner, e.elevation);
                }
                break;
            case EntityType::Polyline:
                // A 2D polyline has a single height, taken from its first vertex. A 3D one (bit 8)
                // passes 0, since its vertices carry their own z, and so does one without
                // vertices.
                Polyline(e, owner, e.vertices.empty() || (e.flags & 8) ? 0 : e.vertices[0].p.z);
                break;
        }
    }

    void Polyline(const dxf::Entity& e, unsigned owner, double elevation) {
        const bool is3d = e.type == EntityType::Polyline && (e.flags & 8);
        EntityHead("POLYLINE", e, owner);
        Sub(is3d ? "AcDb3dPolyline" : "AcDb2dPolyline");
        I(66, 1);
        P(10, Vec3{0, 0, elevation});
        I(70, e.flags & (1 | 8));
        Extrusion(e);
        // Gives the VERTEX and SEQEND records the layer and space of the polyline; its color and
        // line type are not repeated on them.
        dxf::Entity part;
        part.layer = e.layer;
        part.paperSpace = e.paperSpace;
        for (const auto& v : e.vertices) {
            EntityHead("VERTEX", part, owner);
            Sub("AcDbVertex");
            Sub(is3d ? "AcDb3dPolylineVertex" : "AcDb2dVertex");
            P(10, Vec3{v.p.x, v.p.y, is3d ? v.p.z : elevation});
            if (v.bulge != 0 && !is3d) G(42, v.bulge);
            I(70, is3d ? 32 : 0);
        }
        // ReadEntities stays inside the polyline until it meets this record, so it is written even
        // when there are no vertices.
        EntityHead("SEQEND", part, owner);
    }

    void Objects() {
        Section("OBJECTS");
        // Both handles are taken up front, because the root dictionary names the group dictionary
        // in 350 before that one is written.
        const unsigned root = NewHandle(), group = NewHandle();
        G(0, "DICTIONARY");
        Handle(root, 0);
        G(100, "AcDbDictionary");
        I(281, 1);
        G(3, "ACAD_GROUP");
        G(350, Hex(group));
        G(0, "DICTIONARY");
        Handle(group, root);
        G(100, "AcDbDictionary");
        I(281, 1);
        G(0, "ENDSEC");
    }

    const Drawing& d_;
    DxfVersion v_;
    bool modern_;
    std::string out_;
    unsigned next_ = 0x20;
    size_t seedAt_ = 0;
    unsigned modelRecord_ = 0, paperRecord_ = 0;
    std::map<std::string, unsigned> records_;
    std::vector<std::pair<std::string, std::string>> renamed_;
};

}  // namespace

std::string WriteDxf(const Drawing& drawing, DxfVersion version, std::vector<std::pair<std::string, std::string>>* renamed) {
    // Runs before any text is made, so a missing block leaves renamed unchanged. The match is
    // exact, as in FindBlock: Door does not stand for DOOR.
    for (const auto& e : drawing.entities)
        if (e.type == EntityType::Insert && !drawing.FindBlock(e.text))
            throw DxfError("INSERT of undefined block \"" + e.text + "\"");
    Writer w(drawing, version);
    std::string text = w.Write();
    // The list is filled during Write, so it has to be fetched afterwards. It replaces the
    // caller's contents and is empty for R2007 and later, where nothing is recoded.
    if (renamed) *renamed = w.Renamed();
    return text;
}

}  // namespace dxf
