// The two XML documents of a job import: MapData.xml (the job's coordinate
// systems and an empty map folder inside a receiver folder) and
// Classifier.xml (the job's feature codes). Texts from the job are escaped.
#include "QuilloImplementation.h"

#include "CompositeIds.h"
#include "ExchangeIds.h"
#include "TextOut.h"

#include "kml/Writer.h"
#include "microutil/Utf8.h"
#include "storage/JobDB.h"

#include <cmath>

namespace fieldlink {

namespace {

constexpr char kWgs84Entry[] =
    "\t<CoordSys guid=\"{09CD619C-407B-4E0E-B02E-195FC33C803D}\">\n"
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
    "\t</CoordSys>\n";

void WriteCoordinateSystemsXml(TextFile& out, CJobDB& job, CQuilloImplementation& link) {
    out.Put("\t<CoordinateSystems>\n");
    out.Put(kWgs84Entry);
    CTransformations& list = job.GetTransformations();
    if (list.ToFirstTransformation()) {
        TTransformation t;
        while (list.ToNextTransformation(t)) {
            const std::u16string system = CompositeIdBase(t.target.cs.Text());
            const std::u16string zone = CompositeIdZone(t.target.cs.Text());
            const std::u16string vertical = CompositeIdBase(t.target.vs.Text());
            CS::CSVSIDs pair{MakeCompositeId(system, zone), vertical};
            CS::TCS cs;
            const std::u16string name =
                job.GetCS(MakeCompositeId(system, zone), cs, false) ? cs.name : JoinCsPair(t.target);
            std::u16string datum = t.xml;
            std::string datumText;
            if (CutTransformList(datum)) {
                for (char16_t& c : datum)
                    if (c == u'\t') c = u' ';
                datumText = Utf8(datum);
            } else {
                // Not a transformation document: kept as text, so it cannot change the structure.
                datumText = XmlText(datum);
            }
            out.Put("\t<CoordSys guid=\"{" + XmlText(link.GetCoordSysGuid(pair)) + "}\">\n\t\t<name>" + XmlText(name) +
                    "</name>\n\t\t<type>" + XmlText(CsTypeWord(system)) + "</type>\n\t\t<datum>\n\t\t" + datumText +
                    "\n\t\t</datum>\n\t</CoordSys>\n");
        }
    }
    out.Put("\t</CoordinateSystems>\n");
}

void WriteReceiverFolderXml(CJobDB& job, TextFile& out) {
    std::u16string receiver, serial, antenna, controller, controllerSN;
    job.GetEquipmentInfo(receiver, serial, antenna, controller, controllerSN);
    out.Put("<Folder type=\"Receiver\" id=\"" + XmlText(serial) + "\" controller=\"" + XmlText(controller) +
            "\" controllerSN=\"" + XmlText(controllerSN) + "\">\n\t<name>" + XmlText(receiver) +
            "</name>\n\t<Folder type=\"Map\">\n\t\t<name>" + XmlText(job.GetJobName()) + "</name>\n");
}

void WriteAttribute(TextFile& out, const TFeature& f) {
    std::string s = "\t\t\t\t<Attribute>\n\t\t\t\t\t<name>" + XmlText(f.name) + "</name>\n\t\t\t\t\t<DefValue>" +
                    XmlText(f.defvalue) + "</DefValue>\n";
    switch (f.type) {
    case 1:
        s += "\t\t\t\t\t<Type>Text</Type>\n\t\t\t\t\t<MaxLength>" + Int(f.domain.maxlength) + "</MaxLength>\n";
        break;
    case 2:
        s += "\t\t\t\t\t<Type>Integer</Type>\n\t\t\t\t\t<MinValue>" +
             Int(static_cast<long long>(std::trunc(f.domain.minvalue))) + "</MinValue>\n\t\t\t\t\t<MaxValue>" +
             Int(static_cast<long long>(std::trunc(f.domain.maxvalue))) + "</MaxValue>\n";
        break;
    case 3:
        s += "\t\t\t\t\t<Type>Number</Type>\n\t\t\t\t\t<MinValue>" + Lf(f.domain.minvalue) +
             "</MinValue>\n\t\t\t\t\t<MaxValue>" + Lf(f.domain.maxvalue) + "</MaxValue>\n";
        break;
    case 4:
        s += "\t\t\t\t\t<Type>List</Type>\n";
        for (const std::u16string& v : f.domain.values) s += "\t\t\t\t\t<ListValue>" + XmlText(v) + "</ListValue>\n";
        break;
    default: break;
    }
    out.Put(s + "\t\t\t\t</Attribute>\n");
}

}  // namespace

int CQuilloImplementation::ParseDataBaseFileToXML(const std::u16string& jobPath, const std::u16string& folder) {
    CJobDB job;
    if (!job.Open(jobPath)) return 1;
    TextFile out;
    if (!out.Open(LocalPath(folder) / "MapData.xml", false)) return 1;
    // The exchange document's frame with the field software's LF line ends.
    out.Put(std::string(kml::XmlDeclaration()) + "\n" + std::string(kml::KmlRootStart()) + "\n" +
            std::string(kml::ExchangeDocumentStart()) + "\n\t<name>Quillo</name>\n");
    WriteCoordinateSystemsXml(out, job, *this);
    WriteReceiverFolderXml(job, out);
    out.Put("\t</Folder>\n</Folder>\n</Document>\n</kml>\n");
    return out.Close() ? 0 : 1;
}

int CQuilloImplementation::ImportClassifierXML(const std::u16string& jobPath, const std::u16string& documentPath) {
    CJobDB job;
    if (!job.Open(jobPath)) return 1;
    TextFile out;
    if (!out.Open(LocalPath(documentPath), false)) return 1;
    out.Put("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Document id=\"QCL\">\n<name>Morvex Zava Classifier</name>\n"
            "<Classifier version=\"1.0\">\n");
    std::vector<std::u16string> groups;
    job.GetCodeGroups(groups, u"");
    groups.push_back(u"");
    for (const std::u16string& group : groups) {
        out.Put("\t<Folder>\n\t<name>" + (group.empty() ? std::string("Default") : XmlText(group)) + "</name>\n");
        std::vector<std::u16string> codes;
        job.GetCodeNamesForGroup(codes, group, u"");
        for (const std::u16string& name : codes) {
            TCode code;
            if (name.empty() || !job.GetCode(name, code)) continue;
            out.Put("\t\t<Placemark type=\"code\">\n\t\t\t<Number>" + Int(code.codenumber) + "</Number>\n\t\t\t<Code>" +
                    XmlText(code.name) + "</Code>\n\t\t\t<Description>" + XmlText(code.description) +
                    "</Description>\n\t\t\t<Polyline>" + Int(code.polyline ? 1 : 0) + "</Polyline>\n\t\t\t<Polyline3D>" +
                    Int(code.polyline3D ? 1 : 0) + "</Polyline3D>\n\t\t\t<Attributes>\n");
            for (const TFeature& f : code.features) WriteAttribute(out, f);
            out.Put("\t\t\t</Attributes>\n\t\t</Placemark>\n");
        }
        out.Put("\t</Folder>\n");
    }
    out.Put("</Classifier>\n</Document>");
    return out.Close() ? 0 : 1;
}

}  // namespace fieldlink
