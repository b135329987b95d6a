#include "gisformats/DxfImport.h"
#include "utils/Text.h"

#include "dxf/CodePage.h"
#include "dxf/Dxf.h"
#include "dxf/Fragments.h"
#include "dxf/Groups.h"

#include "core/Exceptions.h"
#include "core/Transaction.h"
#include "maps/DinLayers.h"
#include "maps/Styles.h"

#include <algorithm>
#include <array>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace qvx {

std::string SymbolFileStem(const std::string& blockName) {
    std::string out;
    for (unsigned char c : blockName) {
        if (c == '*')
            out += "zv_";
        else if (std::isalnum(c) || c == '_' || c == '-')
            out += static_cast<char>(c);
        else
            out += '_';
    }
    if (out.empty()) out = "_";
    return out.substr(0, 200);
}

namespace {

std::string Trim(std::string_view s) { return std::string(dxf::TrimBlanks(s)); }

double ToDouble(const std::string& v, size_t line) {
    double d = 0;
    if (!dxf::ParseReal(v, d) || !std::isfinite(d))
        throw ExceptionQVX("Line " + std::to_string(line) + ": '" + v + "' is not a number");
    return d;
}

std::unique_ptr<dxf::FileLines> OpenLines(const std::string& path) {
    auto lines = std::make_unique<dxf::FileLines>(path);
    if (!lines->IsOpen()) throw ExceptionQVX("Can't open " + path);
    return lines;
}

bool SameDrawing(const TXNV_LayerProps& a, const TXNV_LayerProps& b) {
    return a.LineColor == b.LineColor && a.LabelColor == b.LabelColor && a.TextFontRotation == b.TextFontRotation &&
           a.RegionBorderColor == b.RegionBorderColor && a.LabelPosition == b.LabelPosition && a.LabelOffset == b.LabelOffset;
}

}  // namespace

// ---- reader -----------------------------------------------------------------

struct TDXFImport::Impl {
    TDXFImport& q;
    std::string fileName;
    int mode = 0;
    // mode 0 streams; modes 1 and 2 index the lines, which mode 2 rewrites
    std::unique_ptr<dxf::FileLines> stream;
    std::vector<std::string> lines;
    std::unique_ptr<dxf::GroupReader> groups;
    int code = 0;
    std::string value;    // trimmed
    size_t pairLine = 0;  // the line number of the current pair's code line

    // mode 0 state
    struct Touched {
        TQVX_ObjectListNew* layer = nullptr;
        std::unique_ptr<TQVX_ObjectListNew> created;
        bool hasColour = false;
        int colour = 7;
        bool visible = true;
        std::vector<std::unique_ptr<TQMV_ID>> objects;
    };
    std::vector<std::unique_ptr<Touched>> touched;
    std::map<std::string, Touched*> byName;
    TXNV_LayerProps current;
    std::vector<std::unique_ptr<TXNV_LayerProps>> styles;  // the import's new styles

    Impl(TDXFImport& owner, const std::string& f, int m) : q(owner), fileName(f), mode(m) {
        stream = OpenLines(f);
        if (mode != 0) {
            lines = dxf::AllLines(*stream);
            stream.reset();
            groups = std::make_unique<dxf::GroupReader>(lines);
        }
    }

    // ---- pairs
    bool NextGroup() {
        try {
            if (!groups->Next()) return false;
        } catch (const dxf::GroupError& e) {
            if (e.kind == dxf::GroupError::BadCode)
                throw ExceptionQVX("Line " + std::to_string(e.line) + ": '" + e.codeText + "' is not a group code");
            throw ExceptionQVX("Line " + std::to_string(e.line) + ": the file ends after group code " + e.codeText);
        }
        code = groups->Code();
        value = groups->Trimmed();
        pairLine = groups->CodeLine();
        return true;
    }
    void StepBack() { groups->Push(); }
    // Modes 1 and 2: the index of the next line to read, and the current
    // pair's code line.
    size_t Index() const { return groups->Position(); }
    size_t PairIndex() const { return groups->CodeLine() - 1; }
    bool Is(int c, const char* v) const { return code == c && value == v; }

    // ---- file and sections
    void ReadFile() {
        if (mode == 0) return ReadDrawing();
        while (NextGroup()) {
            if (Is(0, "EOF")) break;
            if (Is(0, "SECTION")) ReadSection();
        }
    }

    void ReadSection() {
        while (NextGroup()) {
            if (Is(0, "ENDSEC")) return;
            if (code != 2) continue;
            const std::string name = value;
            if (name == "BLOCKS")
                ReadBlocks();
            else if (mode == 2 && name == "ENTITIES")
                CopyEntities();
            else
                SkipSection();
            return;
        }
    }
    void SkipSection() {
        while (NextGroup())
            if (Is(0, "ENDSEC")) return;
    }

    // ---- mode 0: the codec's layers and entities, streamed
    void ReadDrawing() {
        struct Sink : dxf::DrawingSink {
            explicit Sink(Impl& i) : d(i) {}
            void OnLayer(const dxf::Layer& layer) override { d.AddLayer(layer); }
            void OnEntity(dxf::Entity&& entity) override { d.AddEntity(entity); }
            Impl& d;
        } sink(*this);
        try {
            dxf::ReadDxf(*stream, sink);
        } catch (const dxf::DxfError& e) {
            throw ExceptionQVX(Reworded(e));
        }
        Finish();
    }

    // The codec's fault of a pair in the import's words.
    static std::string Reworded(const dxf::DxfError& e) {
        const std::string at = "Line " + std::to_string(e.line()) + ": ";
        switch (e.fault()) {
            case dxf::DxfError::Fault::BadCode:
                return at + "'" + e.text() + "' is not a group code";
            case dxf::DxfError::Fault::MissingValue:
                return at + "the file ends after group code " + e.text();
            case dxf::DxfError::Fault::BadNumber:
                return at + "'" + e.text() + "' is not a number";
            case dxf::DxfError::Fault::OutOfRange:
                return at + "'" + e.text() + "' is out of range";
            case dxf::DxfError::Fault::Other:
                break;
        }
        return e.what();
    }

    // A layer of the table: its colour, off when negative; 256 and above
    // leave colour 7.
    void AddLayer(const dxf::Layer& layer) {
        int colour = 7, c = layer.color;
        bool visible = true;
        if (c < 0) {
            visible = false;
            c = -c;
        }
        if (c < 256) colour = c;
        Touched& t = Touch(Trim(layer.name));
        t.hasColour = true;
        t.colour = colour;
        t.visible = visible;
    }

    Touched& Touch(const std::string& name) {
        if (auto it = byName.find(name); it != byName.end()) return *it->second;
        auto t = std::make_unique<Touched>();
        if (q.Target && q.Target->Layers) t->layer = q.Target->Layers->FindLayer(name);
        if (!t->layer) {
            t->created = std::make_unique<TQVX_ObjectListNew>(q.Target ? static_cast<TQMV_ID*>(q.Target->Layers) : nullptr,
                                                              q.Target ? q.Target->Project : nullptr, name);
            if (q.Target) {
                *t->created->OwnStyle = q.Target->BaseStyle;
                t->created->OwnStyle->LayerName = name;
                t->created->OwnStyle->StyleID = 0;
            }
            t->created->Style = t->created->OwnStyle.get();
            t->layer = t->created.get();
        }
        Touched* raw = t.get();
        byName[name] = raw;
        touched.push_back(std::move(t));
        return *raw;
    }

    // ---- mode 0: entities
    struct Entity {
        Touched* layer = nullptr;
        bool coloured = false;
        size_t line = 0;
    };

    // A colour of 0 to 255 (any other is by layer or block) into the fields
    // of the current style.
    void Colour(Entity& e, int colour, std::initializer_list<uint32_t TXNV_LayerProps::*> fields) {
        if (colour < 0 || colour > 255) return;
        for (auto f : fields) current.*f = AciColor(colour);
        e.coloured = true;
    }

    std::array<double, 3> Finished(const Entity& e, const dxf::Vec3& p) {
        double a = p.x * q.Scale, b = p.y * q.Scale;
        if (!q.KeepXY) std::swap(a, b);
        std::array<double, 3> xyz{NAN, NAN, NAN};
        if (q.Convert) q.Convert(a, b, p.z, xyz[0], xyz[1], xyz[2]);
        if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2]))
            throw ExceptionQVX("Line " + std::to_string(e.line) + ": Can't convert coordinates");
        return xyz;
    }

    TXNV_LayerProps* StyleFor() {
        for (const auto& s : styles)
            if (SameDrawing(*s, current)) return s.get();
        styles.push_back(std::make_unique<TXNV_LayerProps>(current));
        styles.back()->StyleID = 0;
        return styles.back().get();
    }

    // POINT, TEXT, LINE and POLYLINE become objects; every other kind is
    // passed over.
    void AddEntity(const dxf::Entity& d) {
        Entity e;
        e.layer = &Touch(Trim(d.layer));
        e.line = d.line;
        switch (d.type) {
            case dxf::EntityType::Point:
                AddPoint(e, d);
                break;
            case dxf::EntityType::Text:
                AddText(e, d);
                break;
            case dxf::EntityType::Line:
                AddLine(e, d);
                break;
            case dxf::EntityType::Polyline:
                AddPolyline(e, d);
                break;
            default:
                break;
        }
    }

    void Place(Touched& layer, std::unique_ptr<TQMV_ID> object) { layer.objects.push_back(std::move(object)); }

    void AddPoint(Entity& e, const dxf::Entity& d) {
        const auto xyz = Finished(e, d.p[0]);
        auto p = std::make_unique<TQMV_DinPoint>(e.layer->layer, q.Target ? q.Target->Project : nullptr);
        p->SetXYZ(xyz[0], xyz[1], xyz[2]);
        p->Style = e.layer->layer->Style;
        p->Recalculate();
        Place(*e.layer, std::move(p));
        ++q.Points;
    }

    // A text's generation flags (group 71) mirror it: its first value
    // changes sign and it turns by 180 degrees.
    void AddText(Entity& e, const dxf::Entity& d) {
        const std::string text = Trim(d.text);
        dxf::Vec3 at = d.p[0];
        double rotation = d.rotation;
        if (d.textGeneration >= 0) {
            at.x = -at.x;
            rotation -= 180;
        }
        Colour(e, d.color, {&TXNV_LayerProps::LabelColor});
        const auto xyz = Finished(e, at);
        auto p = std::make_unique<TQMV_DinPoint>(e.layer->layer, q.Target ? q.Target->Project : nullptr);
        p->Name = text;
        p->Label = text;
        p->SetXYZ(xyz[0], xyz[1], xyz[2]);
        p->Recalculate();
        current.TextHeight = 10;
        current.LabelPosition = 3;
        current.LabelOffset = 0;
        // Whole degrees, a half to the even one.
        const int saved = std::fegetround();
        std::fesetround(FE_TONEAREST);
        current.TextFontRotation = static_cast<int>(std::nearbyint(rotation));
        std::fesetround(saved);
        StyleObject(*p, e);
        Place(*e.layer, std::move(p));
        ++q.Texts;
    }

    void StyleObject(TQMV_ID& o, const Entity& e) {
        if (e.coloured) {
            o.SetStyle(StyleFor());
            o.AddAttribute("LayerStyle", int64_t{1});
        } else {
            o.SetStyle(e.layer->layer->Style);
            o.AddAttribute("StyleID", int64_t{StyleFor()->StyleID});
        }
    }

    void AddLine(Entity& e, const dxf::Entity& d) {
        Colour(e, d.color, {&TXNV_LayerProps::LineColor});
        auto l = std::make_unique<TQMV_DinPolyline>(e.layer->layer, q.Target ? q.Target->Project : nullptr);
        const auto v1 = Finished(e, d.p[0]);
        const auto v2 = Finished(e, d.p[1]);
        l->AddVertex(v1[0], v1[1], v1[2]);
        l->AddVertex(v2[0], v2[1], v2[2]);
        l->Recalculate();
        StyleObject(*l, e);
        Place(*e.layer, std::move(l));
        ++q.Lines;
    }

    // A polygon when group 70 is exactly 1 (closed and nothing else).
    void AddPolyline(Entity& e, const dxf::Entity& d) {
        Colour(e, d.color, {&TXNV_LayerProps::LineColor, &TXNV_LayerProps::RegionBorderColor});
        std::vector<std::array<double, 3>> vertices;
        for (const dxf::Vertex& v : d.vertices) vertices.push_back(Finished(e, v.p));
        const bool polygon = d.groupFlags == 1;
        std::unique_ptr<TQMV_PathBase> path;
        if (polygon)
            path = std::make_unique<TQMV_DinPolygon>(e.layer->layer, q.Target ? q.Target->Project : nullptr);
        else
            path = std::make_unique<TQMV_DinPolyline>(e.layer->layer, q.Target ? q.Target->Project : nullptr);
        for (const auto& v : vertices) path->AddVertex(v[0], v[1], v[2]);
        path->Recalculate();
        StyleObject(*path, e);
        if (polygon)
            ++q.Polygons;
        else
            ++q.Polylines;
        Place(*e.layer, std::move(path));
    }

    // Styles, layers and objects go in together: a failure leaves none of them.
    void Finish() {
        if (!q.Target || !q.Target->Project || !q.Target->Layers) return;
        TXNV_Database& db = *q.Target->Project;
        std::vector<std::pair<Touched*, size_t>> adopted;
        try {
            ScopedTransaction trans(db);
            for (auto& s : styles)
                if (s->StyleID == 0) FindOrAddStyle(db, *s);
            for (auto& t : touched) {
                TXNV_LayerProps& st = *t->layer->Style;
                if (t->hasColour) {
                    st.LineColor = st.LabelColor = st.FillColor = AciColor(t->colour);
                    st.Visible = t->visible;
                    FindOrAddStyle(db, st);
                }
                if (t->created) t->created->WriteLayer();
                t->layer->LoadStored();  // the new objects follow every object of the layer
                adopted.emplace_back(t.get(), t->layer->Objects.size());
                for (auto& o : t->objects) t->layer->Add(std::move(o));
                t->objects.clear();
                t->layer->SaveObjectsFrom(adopted.back().second);
            }
            trans.Commit();
        } catch (...) {
            for (auto& [t, from] : adopted)
                while (t->layer->Objects.size() > from) t->layer->RemoveObject(t->layer->Objects.back().get());
            throw;
        }
        for (auto& t : touched) {
            t->layer->Recalculate();
            if (t->hasColour && !t->visible) {
                t->layer->SetVisible(false);
                t->layer->SetLayerShown(false);
            }
            if (t->created) {
                TQVX_ObjectListNew* added = q.Target->Layers->AddLayer(std::move(t->created), false);
                if (q.Target->LayerAdded) q.Target->LayerAdded(added);
            }
        }
        q.Target->Layers->Recalculate();
        // With the program's style pool the objects share its styles.
        if (TStylePool* pool = StylePool()) {
            for (auto& t : touched)
                for (TQMV_ID* o : t->layer->Children)
                    for (const auto& s : styles)
                        if (o->GetStyle() == s.get())
                            if (TXNV_LayerProps* shared = pool->LayerPropsByID(s->StyleID)) o->SetStyle(shared);
        }
        if (q.Target->StyleStore)
            for (auto& s : styles) q.Target->StyleStore->push_back(std::move(s));
        styles.clear();
    }

    // ---- modes 1 and 2: blocks
    struct Block {
        std::string name;
        dxf::TPlanExtent extent;
        std::string nested;
        std::set<std::string> inserted;
    };
    std::vector<std::string> blockNames;
    std::vector<dxf::TPlanExtent> blockExtents;
    std::vector<std::string> blockTexts;

    std::string Stem() const { return fs::path(fileName).stem().string(); }
    void Rewrite() {
        // the value line of the current pair gets the file's name after it
        lines[PairIndex() + 1] = value + "_" + Stem();
        value = lines[PairIndex() + 1];
    }

    static bool Widens(const std::string& v) {
        return v == "VERTEX" || v == "LINE" || v == "POINT" || v == "TEXT" || v == "CIRCLE" || v == "ARC";
    }

    // The entity's groups 10/11 and 20/21 into the extent; the entity's group 0
    // is left for the caller.
    void ExtendBlockExtent(dxf::TPlanExtent& extent) {
        double minX = NAN, maxX = NAN, minY = NAN, maxY = NAN;
        while (NextGroup()) {
            if (code == 0) {
                StepBack();
                break;
            }
            if (mode == 2 && code == 2) Rewrite();
            if (code == 10 || code == 11) {
                const double v = ToDouble(value, pairLine + 1);
                minX = std::isnan(minX) ? v : std::min(minX, v);
                maxX = std::isnan(maxX) ? v : std::max(maxX, v);
            } else if (code == 20 || code == 21) {
                const double v = ToDouble(value, pairLine + 1);
                minY = std::isnan(minY) ? v : std::min(minY, v);
                maxY = std::isnan(maxY) ? v : std::max(maxY, v);
            }
        }
        if (!std::isnan(minX) && !std::isnan(minY)) {
            extent.Extend(minX, minY);
            extent.Extend(maxX, maxY);
        }
    }

    static void Merge(dxf::TPlanExtent& into, const dxf::TPlanExtent& e) {
        if (!e.Valid) return;
        into.Extend(e.MinX, e.MinY);
        into.Extend(e.MaxX, e.MaxY);
    }

    // The pairs of lines from..to, less those that tie an entity to its
    // source drawing (handles, owners, reactors, subclass markers): the
    // drawings they are copied into carry no handles, and a handle of the
    // source would clash with another source's.
    std::string LinesText(size_t from, size_t to) const {
        std::string out;
        for (size_t i = from; i < to && i < lines.size(); i += 2) {
            const std::string c = text::Trim(lines[i], text::kSpaceTab);
            const bool tie = c == "5" || c == "105" || c == "330" || c == "360" || c == "100" || c == "102";
            if (tie) continue;
            out += lines[i] + "\r\n";
            if (i + 1 < to && i + 1 < lines.size()) out += lines[i + 1] + "\r\n";
        }
        return out;
    }

    // Reads one block body from after its BLOCK pair through ENDBLK.
    void ReadBlockBody(Block& b, int depth) {
        bool named = false;
        while (NextGroup()) {
            if (Is(0, "ENDBLK")) return;
            if (code == 2) {
                if (mode == 2) Rewrite();
                if (!named) {
                    b.name = value;
                    named = true;
                }
            } else if (code == 0 && Widens(value)) {
                ExtendBlockExtent(b.extent);
            } else if (code == 0 && value == "INSERT") {
                const size_t line = pairLine;
                b.nested += ReadInsert(b, depth);
                if (b.nested.size() > q.MaxSymbolBytes)
                    throw ExceptionQVX("Line " + std::to_string(line) + ": the blocks inserted take more than " +
                                       std::to_string(q.MaxSymbolBytes) + " bytes");
            }
        }
    }

    // A block insert inside a block: the inserted block's extent and text.
    std::string ReadInsert(Block& outer, int depth) {
        std::string name;
        while (NextGroup()) {
            if (code == 0) {
                StepBack();
                return {};
            }
            if (code == 2) {
                if (mode == 2) Rewrite();
                name = value;
                break;
            }
        }
        if (mode == 2 || outer.inserted.count(name)) return {};
        outer.inserted.insert(name);
        if (auto it = std::find(blockNames.begin(), blockNames.end(), name); it != blockNames.end()) {
            const size_t k = static_cast<size_t>(it - blockNames.begin());
            Merge(outer.extent, blockExtents[k]);
            return blockTexts[k];
        }
        if (depth > 32) return {};
        // The definition further on: "0 BLOCK 8 <layer> 2 <name>".
        const size_t saved = Index();
        std::string text;
        for (size_t i = saved; i + 5 < lines.size(); ++i) {
            if (Trim(lines[i]) != "0" || Trim(lines[i + 1]) != "BLOCK" || Trim(lines[i + 2]) != "8" ||
                Trim(lines[i + 4]) != "2" || Trim(lines[i + 5]) != name)
                continue;
            groups->Seek(i + 2);
            Block inner;
            inner.inserted = outer.inserted;
            ReadBlockBody(inner, depth + 1);
            Merge(outer.extent, inner.extent);
            text = inner.nested + LinesText(i, Index());
            break;
        }
        groups->Seek(saved);
        return text;
    }

    void ReadBlocks() {
        while (NextGroup()) {
            if (Is(0, "ENDSEC")) break;
            if (!Is(0, "BLOCK")) continue;
            const size_t start = PairIndex();
            Block b;
            ReadBlockBody(b, 0);
            if (b.name.find('$') != std::string::npos) continue;
            if (mode == 1) {
                if (b.name.find('*') != std::string::npos) continue;
                // the layer pair the converter writes after ENDBLK
                if (Index() + 1 < lines.size() && Trim(lines[Index()]) == "8") groups->Seek(Index() + 2);
                blockExtents.push_back(b.extent);
                blockTexts.push_back(b.nested + LinesText(start, Index()));
                blockNames.push_back(b.name);
            } else {
                q.BlocksText += LinesText(start, Index());
            }
        }
        if (mode == 1) ExtractSymbols();
        blockNames.clear();
        blockExtents.clear();
        blockTexts.clear();
    }

    void ExtractSymbols() {
        if (blockNames.empty()) return;
        if (q.SymbolFolder.empty()) throw ExceptionQVX("Couldn't create " + q.SymbolFolder);
        std::error_code ec;
        fs::create_directories(q.SymbolFolder, ec);
        if (!fs::is_directory(q.SymbolFolder, ec)) throw ExceptionQVX("Couldn't create " + q.SymbolFolder);
        std::set<std::string> used;
        for (size_t i = 0; i < blockNames.size(); ++i) {
            std::string stem = SymbolFileStem(blockNames[i]);
            for (int n = 2; used.count(stem); ++n) stem = SymbolFileStem(blockNames[i]) + "_" + std::to_string(n);
            used.insert(stem);
            const fs::path base = fs::path(q.SymbolFolder) / stem;
            std::string text = dxf::DxfHeader(blockExtents[i]) + "\r\n" + blockTexts[i] + dxf::DxfBeginEntities() + "\r\n" +
                               dxf::DxfInsert("0", "0", "0", "0", blockNames[i]) + "\r\n" + dxf::DxfEndOfFile() + "\r\n";
            {
                std::ofstream out(base.string() + ".dxf", std::ios::binary | std::ios::trunc);
                out << text;
                if (!out) throw ExceptionQVX("Can't write " + base.string() + ".dxf");
            }
            q.SymbolNames.push_back(base.string());
            const bool ok = q.ToDwg && q.ToDwg(base.string() + ".dxf", base.string() + ".dwg");
            if (!ok && q.Message) q.Message("Dxf file can't convert");
        }
    }

    // ---- mode 2: entities
    void CopyEntities() {
        static const std::set<std::string> kinds{"INSERT", "VERTEX", "LINE",   "POLYLINE", "SEQEND",
                                                 "POINT",  "TEXT",   "CIRCLE", "ARC"};
        while (NextGroup()) {
            if (Is(0, "ENDSEC")) return;
            if (code != 0 || !kinds.count(value)) continue;
            const size_t start = PairIndex();
            std::string noted;
            bool first = true;
            while (NextGroup()) {
                if (code == 0) {
                    StepBack();
                    break;
                }
                if (code == 2 && first) {
                    first = false;
                    noted = value;
                    Rewrite();
                }
            }
            if (noted.find('$') != std::string::npos || noted.find('*') != std::string::npos || noted == "VIEWPORT") continue;
            q.EntitiesText += LinesText(start, Index());
        }
    }
};

TDXFImport::TDXFImport(const std::string& fileName, int mode) : d_(std::make_unique<Impl>(*this, fileName, mode)) {}
TDXFImport::~TDXFImport() = default;

void TDXFImport::ReadFile() {
    if (d_->mode == 0 && Target) {
        d_->current = Target->BaseStyle;
        d_->current.StyleID = 0;
    }
    d_->ReadFile();
}

}  // namespace qvx
