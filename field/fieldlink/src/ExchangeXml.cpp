// The two XML documents of a job import: MapData.xml (the job's coordinate
// systems and an empty map folder inside a receiver folder) and
// Classifier.xml (the job's feature codes), written through the one XML
// writer in their own layout (tabs, LF that the text file makes CR LF).
#include "QuilloImplementation.h"

#include "CompositeIds.h"
#include "ExchangeIds.h"
#include "TextOut.h"

#include "kml/Writer.h"
#include "microutil/Utf8.h"
#include "storage/JobDB.h"
#include "utils/XmlWriter.h"

#include <cmath>

namespace fieldlink {

namespace {

// An element with no text as a start and an end tag.
const xml::Layout kLayout{"\t", "\n", false, xml::EmptyElement::Pair};

// The WGS 84 entry every document starts with, its identity transformation
// in the stored layout (one attribute a line).
constexpr char kWgs84Entry[] =
    "<CoordSys guid=\"{09CD619C-407B-4E0E-B02E-195FC33C803D}\">\n"
    "\t\t<name>WGS 84</name>\n"
    "\t\t<type>GEODETIC</type>\n"
    "\t\t<datum>\n"
    "\t\t<TRANSFORM_LIST\n"
    "\t\t\tSOURCE_COORDINATE_SYSTEM_NAME=\"WGS 84\"\n"
    "\t\t\tSOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\"\n"
    "\t\t\tSOURCE_COORDINATE_SYSTEM_ZN=\"\"\n"
    "\t\t\tSOURCE_VERTICAL_SYSTEM_ID=\"\"\n"
    "\t\t\tSOURCE_VERTICAL_SYSTEM_ZN=\"\"\n"
    "\t\t\tTARGET_COORDINATE_SYSTEM_NAME=\"WGS 84\"\n"
    "\t\t\tTARGET_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\"\n"
    "\t\t\tTARGET_COORDINATE_SYSTEM_ZN=\"\"\n"
    "\t\t\tTARGET_VERTICAL_SYSTEM_ID=\"\"\n"
    "\t\t\tTARGET_VERTICAL_SYSTEM_ZN=\"\"\n"
    "\t\t\tLANGUAGE_ID=\"en-US\">\n"
    "\t\t\t<TRANSFORM NAME=\"Identical Transformation\" selected=\"true\">\n"
    "\t\t\t\t<MDL_IDENTICAL />\n"
    "\t\t\t</TRANSFORM>\n"
    "\t\t</TRANSFORM_LIST>\n"
    "\t\t</datum>\n"
    "\t</CoordSys>";

void WriteCoordinateSystemsXml(xml::Writer& w, CJobDB& job, CQuilloImplementation& link) {
    w.Break(1).Start("CoordinateSystems").Break(1).Raw(kWgs84Entry);
    CTransformations& list = job.GetTransformations();
    if (list.ToFirstTransformation()) {
        TTransformation t;
        while (list.ToNextTransformation(t)) {
            const std::u16string system = CompositeIdBase(t.target.cs.Text());
            const std::u16string zone = CompositeIdZone(t.target.cs.Text());
            const std::u16string vertical = CompositeIdBase(t.target.vs.Text());
            CS::CSVSIDs pair{MakeCompositeId(system, zone), vertical};
            CS::TCS cs;
            const std::u16string name = job.GetCS(MakeCompositeId(system, zone), cs, false) ? cs.name : JoinCsPair(t.target);
            w.Break(1).Start("CoordSys").Attribute("guid", "{" + Utf8(link.GetCoordSysGuid(pair)) + "}");
            w.Break(2).Element("name", Utf8(name)).Break(2).Element("type", Utf8(CsTypeWord(system)));
            w.Break(2).Start("datum").Break(2);
            std::u16string datum = t.xml;
            if (CutTransformList(datum)) {
                // The stored transformation document, kept as markup.
                for (char16_t& c : datum)
                    if (c == u'\t') c = u' ';
                w.Raw(Utf8(datum));
            } else {
                // Not a transformation document: kept as text, so it cannot change the structure.
                w.Text(Utf8(datum));
            }
            w.Break(2).End().Break(1).End();
        }
    }
    w.Break(1).End();
}

void WriteReceiverFolderXml(CJobDB& job, xml::Writer& w) {
    std::u16string receiver, serial, antenna, controller, controllerSN;
    job.GetEquipmentInfo(receiver, serial, antenna, controller, controllerSN);
    w.Break(0).Start("Folder").Attribute("type", "Receiver").Attribute("id", Utf8(serial));
    w.Attribute("controller", Utf8(controller)).Attribute("controllerSN", Utf8(controllerSN));
    w.Break(1).Element("name", Utf8(receiver));
    w.Break(1).Start("Folder").Attribute("type", "Map").Break(2).Element("name", Utf8(job.GetJobName()));
}

void WriteAttribute(xml::Writer& w, const TFeature& f) {
    w.Break(4).Start("Attribute");
    const auto line = [&](const char* name, const std::string& text) { w.Break(5).Element(name, text); };
    line("name", Utf8(f.name));
    line("DefValue", Utf8(f.defvalue));
    switch (f.type) {
        case 1:
            line("Type", "Text");
            line("MaxLength", Int(f.domain.maxlength));
            break;
        case 2:
            line("Type", "Integer");
            line("MinValue", Int(static_cast<long long>(std::trunc(f.domain.minvalue))));
            line("MaxValue", Int(static_cast<long long>(std::trunc(f.domain.maxvalue))));
            break;
        case 3:
            line("Type", "Number");
            line("MinValue", Lf(f.domain.minvalue));
            line("MaxValue", Lf(f.domain.maxvalue));
            break;
        case 4:
            line("Type", "List");
            for (const std::u16string& v : f.domain.values) line("ListValue", Utf8(v));
            break;
        default:
            break;
    }
    w.Break(4).End();
}

}  // namespace

int CQuilloImplementation::ParseDataBaseFileToXML(const std::u16string& jobPath, const std::u16string& folder) {
    CJobDB job;
    if (!job.Open(jobPath)) return 1;
    TextFile out;
    if (!out.Open(LocalPath(folder) / "MapData.xml", false)) return 1;
    std::string doc;
    xml::Writer w(doc, kLayout);
    kml::StartKml(w, true);
    w.Break();
    kml::StartExchangeDocument(w);
    w.Break(1).Element("name", "Quillo");
    WriteCoordinateSystemsXml(w, job, *this);
    WriteReceiverFolderXml(job, w);
    // The map folder, the receiver folder, the document and the root; the
    // root's end on a line of its own like every line.
    w.Break(1).End().Break().End().Break().End().Break().End().Break();
    out.Put(doc);
    return out.Close() ? 0 : 1;
}

int CQuilloImplementation::ImportClassifierXML(const std::u16string& jobPath, const std::u16string& documentPath) {
    CJobDB job;
    if (!job.Open(jobPath)) return 1;
    TextFile out;
    if (!out.Open(LocalPath(documentPath), false)) return 1;
    std::string doc;
    xml::Writer w(doc, kLayout);
    w.Declaration().Break().Start("Document").Attribute("id", "QCL").Break().Element("name", "Morvex Zava Classifier");
    w.Break().Start("Classifier").Attribute("version", "1.0");
    std::vector<std::u16string> groups;
    job.GetCodeGroups(groups, u"");
    groups.push_back(u"");
    for (const std::u16string& group : groups) {
        // The folder's name stands at the folder's own depth.
        w.Break(1).Start("Folder").Break(1).Element("name", group.empty() ? std::string("Default") : Utf8(group));
        std::vector<std::u16string> codes;
        job.GetCodeNamesForGroup(codes, group, u"");
        for (const std::u16string& name : codes) {
            TCode code;
            if (name.empty() || !job.GetCode(name, code)) continue;
            w.Break(2).Start("Placemark").Attribute("type", "code");
            w.Break(3).Element("Number", Int(code.codenumber)).Break(3).Element("Code", Utf8(code.name));
            w.Break(3).Element("Description", Utf8(code.description));
            w.Break(3)
                .Element("Polyline", Int(code.polyline ? 1 : 0))
                .Break(3)
                .Element("Polyline3D", Int(code.polyline3D ? 1 : 0));
            w.Break(3).Start("Attributes");
            for (const TFeature& f : code.features) WriteAttribute(w, f);
            w.Break(3).End().Break(2).End();
        }
        w.Break(1).End();
    }
    // The document ends without a line break.
    w.Break().End().Break().End();
    out.Put(doc);
    return out.Close() ? 0 : 1;
}

}  // namespace fieldlink
