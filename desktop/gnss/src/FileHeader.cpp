/*
 * Loads, saves and rebuilds the header record of an observation file in a project database, with
 * its receiver, observer and antenna data. Loading reads a RinexFiles row joined with Receiver and
 * Observer. Saving finds or adds the observer and receiver before it completes the file row,
 * because that row stores their IDs. Satellite and item statistics are byte blocks of fixed
 * length, and a validity flag decides between block and null. Rebuilding reads the stored epochs
 * again in time order, collects the statistics anew and saves the header, with shared counters for
 * the progress text.
 */
#include "gnss/FileHeader.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/ReceiverNumbers.h"
#include "gnss/Epoch.h"

#include <cstring>

namespace qvx {

namespace {

// A short string of the stored records: at most n bytes, never a split UTF-8 character.
std::string Cut(std::string s, size_t n) {
    if (s.size() <= n) return s;
    // s[k] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the cut
    // would fall inside a character, so k moves back to the lead byte. With n = 60 and a two-byte
    // character at bytes 59 and 60, k becomes 59 and the whole character is dropped.
    size_t k = n;
    while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    s.resize(k);
    return s;
}

// A column the recordset does not have gives an empty string, so the loaders accept queries and
// tables without it.
std::string GetText(TXNV_Recordset& rs, const char* name) {
    return rs.Recordset()->FieldIndex(name) >= 0 ? rs.GetString(name) : std::string();
}

// Number i goes to bit i % 8 of byte i / 8, lowest bit first; 10 sets the value 4 in byte 1.
// LoadFromRecordset unpacks by the same rule, so both must change together.
dao::Bytes SatSetBytes(const gnss::models::SatSet& set) {
    dao::Bytes b(32, 0);
    for (size_t i = 0; i < 256; ++i)
        if (set.test(i)) b[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    return b;
}

// Copies the nine sets as raw memory. The stored bytes therefore follow the in-memory layout of
// ObsSet, and LoadFromRecordset copies them straight back.
dao::Bytes ItemSetBytes(const std::array<gnss::models::ObsSet, 9>& sets) {
    dao::Bytes b(36);
    std::memcpy(b.data(), sets.data(), 36);
    return b;
}

}  // namespace

// --- receiver ----------------------------------------------------------------

TQVX_Receiver::TQVX_Receiver() : ReceiverNumber("-Unknown-"), SerialNumber("-Unknown-"), ReceiverType("-Unknown-") {}

void TQVX_Receiver::Assign(const TQVX_Receiver& o) { *this = o; }

// ReceiverID must be a column of the recordset; the other columns may be absent and then give
// empty texts and IsRover = false. Texts are cut to the lengths used for stored records.
void TQVX_Receiver::LoadFromRecordset(TXNV_Recordset& rs) {
    ReceiverID = rs.GetInteger("ReceiverID");
    ReceiverType = Cut(GetText(rs, "ReceiverType"), 60);
    Board = Cut(GetText(rs, "Board"), 60);
    ReceiverNumber = Cut(GetText(rs, "ReceiverNumber"), 60);
    SerialNumber = Cut(GetText(rs, "SerialNumber"), 60);
    ReceiverFirmwareVersion = Cut(GetText(rs, "ReceiverFirmwareVersion"), 100);
    IsRover = rs.Recordset()->FieldIndex("IsRover") >= 0 && rs.GetBoolean("IsRover");
}

// Sets ReceiverID to a row with the same trimmed number and type, adding one if there is none. A
// placeholder number says nothing about which device it was, so it is matched just among the
// receivers already linked to this file; a global match would merge unrelated receivers of the
// same type.
void TQVX_Receiver::FindOrAdd(TXNV_Database& db, int32_t fileId) {
    const std::string number = text::Trim(ReceiverNumber, " \t\r\n"), type = text::Trim(ReceiverType, " \t\r\n");
    auto rs = IsPlaceholderReceiverNumber(number)
                  ? db.OpenRecordsetBound(
                        "SELECT RE.* FROM Receiver RE INNER JOIN RinexFiles RF ON RF.ReceiverID = "
                        "RE.ReceiverID WHERE RF.FileID = ? AND RE.ReceiverNumber = ? AND RE.ReceiverType = ?",
                        {fileId, number, type})
                  : db.OpenRecordsetBound("SELECT * FROM Receiver WHERE ReceiverNumber = ? AND ReceiverType = ?", {number, type});
    if (!rs->Eof()) {
        // A found row is used as it is: board, serial number and firmware version of this object
        // are not written to it.
        ReceiverID = rs->GetInteger("ReceiverID");
        return;
    }
    // The recordset serves just to append a row; its filter keeps it from loading the existing
    // receivers.
    rs = db.OpenRecordset("SELECT * FROM Receiver WHERE ReceiverID = 0");
    rs->AddNew();
    rs->SetValue("ReceiverNumber", number);
    try {
        rs->SetValue("Board", text::Trim(Board, " \t\r\n"));
    } catch (const std::exception&) {
        // older projects have no Board column
    }
    rs->SetValue("SerialNumber", text::Trim(SerialNumber, " \t\r\n"));
    rs->SetValue("ReceiverType", type);
    rs->SetValue("ReceiverFirmwareVersion", text::Trim(ReceiverFirmwareVersion, " \t\r\n"));
    // Read while the added row is still the one being edited, before Update ends the edit.
    ReceiverID = rs->GetInteger("ReceiverID");
    rs->Update();
}

// --- file header -------------------------------------------------------------

TQVX_FileHeader::TQVX_FileHeader(TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_DatabasedObject(database, paramDatabase) {
    Init();
}

TQVX_FileHeader::~TQVX_FileHeader() = default;

// Replaces the antenna object, so a pointer to the previous one is no longer valid after this
// call.
void TQVX_FileHeader::Init() {
    TQVX_DatabasedObject::Init();
    Antenna = std::make_unique<TQVX_Antenna>(ParamDatabase);
    Receiver = TQVX_Receiver();
    MarkerName = MarkerNumber = ObserverName = ObserverAgency = "-Unknown-";
}

// Copies the header fields, the statistics with their flags, and the receiver. Antenna and the
// OriginalFile fields keep the values the target already has.
void TQVX_FileHeader::Assign(const TQVX_FileHeader& o) {
    if (&o == this) return;
    FileID = o.FileID;
    FileName = o.FileName;
    ExtraTexts = o.ExtraTexts;
    MarkerName = o.MarkerName;
    MarkerNumber = o.MarkerNumber;
    OrigFileTyp = o.OrigFileTyp;
    ObsInterval = o.ObsInterval;
    GPSTimeBeg = o.GPSTimeBeg;
    GPSTimeEnd = o.GPSTimeEnd;
    NumObsTypes = o.NumObsTypes;
    NumberLeapSec = o.NumberLeapSec;
    NumberOfSat = o.NumberOfSat;
    NumberObsEpochs = o.NumberObsEpochs;
    NumberObsFiles = o.NumberObsFiles;
    ObsPresents = o.ObsPresents;
    Sats = o.Sats;
    SatsValid = o.SatsValid;
    SatObs = o.SatObs;
    SatObsValid = o.SatObsValid;
    StopAndGo = o.StopAndGo;
    ObserverName = o.ObserverName;
    ObserverAgency = o.ObserverAgency;
    ApproxX = o.ApproxX;
    ApproxY = o.ApproxY;
    ApproxZ = o.ApproxZ;
    Receiver.Assign(o.Receiver);
    DefWaveLenFactorL1 = o.DefWaveLenFactorL1;
    DefWaveLenFactorL2 = o.DefWaveLenFactorL2;
    NumWaveLenPRN = o.NumWaveLenPRN;
    NumWaveLenRecords = o.NumWaveLenRecords;
    RcvrClockApplied = o.RcvrClockApplied;
    NextSat = o.NextSat;
}

// Returns false both for an unknown file and for a database error; after an error, fields read
// before it keep their new values. The left joins still find a file without receiver or observer,
// and the two aliases give the ID columns that occur in more than one table a definite name.
bool TQVX_FileHeader::LoadByFileID(int32_t fileId) {
    try {
        auto rs = Database->OpenRecordsetBound(
            "SELECT RF.*, RE.*, O.*, RE.ReceiverID As ReceiverID, O.ObserverID As ObserverID FROM ([RinexFiles]  RF "
            "LEFT JOIN [Receiver] RE ON RF.ReceiverID = RE.ReceiverID) LEFT JOIN Observer O ON RF.ObserverID = "
            "O.ObserverID WHERE FileID = ?",
            {fileId});
        return LoadFromRecordset(*rs);
    } catch (const std::exception&) {
        return false;
    }
}

// An empty recordset returns false and changes nothing. Otherwise the current row is read without
// moving on. Receiver and observer texts may be missing from the query, but the file columns must
// be there.
bool TQVX_FileHeader::LoadFromRecordset(TXNV_Recordset& rs) {
    if (rs.Eof()) return false;
    FileID = rs.GetInteger("FileID");
    FileName = rs.GetString("FileName");
    MarkerName = Cut(rs.GetString("MarkerName"), 60);
    MarkerNumber = Cut(rs.GetString("MarkerNumber"), 60);
    ApproxX = rs.GetDouble("ApproxX");
    ApproxY = rs.GetDouble("ApproxY");
    ApproxZ = rs.GetDouble("ApproxZ");
    GPSTimeBeg = rs.GetInt64("GPSTimeBeg");
    GPSTimeEnd = rs.GetInt64("GPSTimeEnd");
    ObserverName = Cut(GetText(rs, "ObserverName"), 60);
    ObserverAgency = Cut(GetText(rs, "ObserverAgency"), 60);
    Receiver.LoadFromRecordset(rs);
    Antenna->SerialNumber = Cut(rs.GetString("AntennaNumber"), 60);
    Antenna->SetAntennaType(rs.GetString("AntennaType"));
    Antenna->DeltaH = rs.GetDouble("AntennaDeltaH");
    Antenna->DeltaE = rs.GetDouble("AntennaDeltaE");
    Antenna->DeltaN = rs.GetDouble("AntennaDeltaN");
    Antenna->Height = rs.GetDouble("AntennaHeight");
    Antenna->Slant = rs.GetBoolean("AntennaSlant");
    Antenna->SetHeightToARP(rs.GetBoolean("AntennaARP"));
    DefWaveLenFactorL1 = rs.GetInteger("DefWaveLenFactorL1");
    DefWaveLenFactorL2 = rs.GetInteger("DefWaveLenFactorL2");
    NumWaveLenPRN = rs.GetInteger("NumWaveLenPRN");
    NumWaveLenRecords = rs.GetInteger("NumWaveLenRecords");
    NumObsTypes = rs.GetInteger("NumObsTypes");
    ObsInterval = rs.GetDouble("ObsInterval");
    NumberLeapSec = rs.GetInteger("NumberLeapSec");
    RcvrClockApplied = rs.GetInteger("RcvrClockApplied");
    NumberOfSat = rs.GetInteger("NumberOfSat");
    NextSat = rs.GetInteger("NextSat");
    NumberObsEpochs = rs.GetInteger("NumberObsEpochs");
    NumberObsFiles = rs.GetInteger("NumberObsFiles");
    // The database holds the 32-bit mask as a signed number, so a mask with the top bit set comes
    // back negative: -2147483647 becomes 0x80000001 again through the cast.
    ObsPresents = gnss::models::MaskToObsSet(static_cast<uint32_t>(rs.GetInteger("ObsPresents")));
    OrigFileTyp = static_cast<uint8_t>(rs.GetInteger("OrigFileTyp"));
    StopAndGo = rs.GetBoolean("StopAndGo");
    OriginalFileName = rs.GetString("OriginalFileName");
    OriginalFileSize = rs.GetInteger("OriginalFileSize");
    OriginalFileTime = rs.GetDouble("OriginalFileTime");
    OriginalFileVersion = rs.GetInteger("OriginalFileVersion");
    // Binary statistics of another length than theirs count as not stored.
    TArrayOfByte b;
    rs.GetBytes("SatObs", b);
    SatObsValid = b.size() == 36;
    // Cleared first, so a block of the wrong length leaves an empty set and a false flag instead
    // of bits from the file loaded before.
    SatObs.fill(0);
    if (SatObsValid) std::memcpy(SatObs.data(), b.data(), 36);
    rs.GetBytes("Sats", b);
    SatsValid = b.size() == 32;
    Sats.reset();
    if (SatsValid)
        for (size_t i = 0; i < 256; ++i)
            if (b[i / 8] & (1u << (i % 8))) Sats.set(i);
    return true;
}

// Writes the header to the row with this ID or adds a new row. Returns false if the file row
// cannot be queried; later database errors reach the caller as exceptions. Observer and receiver
// rows are written on the way, before the final Update of the file row.
bool TQVX_FileHeader::Save(int32_t fileId, bool withAntenna) {
    FileID = fileId;
    std::unique_ptr<TXNV_Recordset> rs;
    try {
        rs = Database->OpenRecordsetBound("SELECT * FROM RinexFiles WHERE FileID = ?", {FileID});
    } catch (const std::exception&) {
        return false;
    }
    if (rs->Eof()) {
        rs->AddNew();
        // A new row gets its own ID, which replaces the one passed in. Callers must read FileID
        // afterwards, and the receiver steps below depend on it.
        FileID = rs->GetInteger("FileID");
    } else {
        rs->Edit();
    }
    rs->SetValue("FileName", text::Trim(FileName, " \t\r\n"));
    rs->SetValue("MarkerName", text::Trim(MarkerName, " \t\r\n"));
    rs->SetValue("MarkerNumber", text::Trim(MarkerNumber, " \t\r\n"));

    const std::string observer = text::Trim(ObserverName, " \t\r\n");
    // Observers are identified by the trimmed name alone. If the name exists, its stored agency
    // stays unchanged.
    auto obs = Database->OpenRecordsetBound("SELECT ObserverID FROM Observer WHERE ObserverName = ?", {observer});
    int32_t observerId;
    if (obs->Eof()) {
        Database->ExecuteBound("INSERT INTO Observer (ObserverName, ObserverAgency) VALUES (?, ?)",
                               {observer, text::Trim(ObserverAgency, " \t\r\n")});
        // The ID of the row just inserted is read back as the highest one in the table; a null
        // result gives 0.
        dao::Variant v;
        Database->QueryValueBound("SELECT Max (ObserverID) FROM Observer", {}, 0, v);
        observerId = v.IsNull() ? 0 : v.AsInt32();
    } else {
        observerId = obs->GetInteger("ObserverID");
    }
    rs->SetValue("ObserverID", observerId);

    // A blank number is replaced by one that contains the file ID, such as "Unknown 12" for file
    // 12, so blank receivers of different files do not end up sharing one row.
    if (text::Trim(Receiver.ReceiverNumber, " \t\r\n").empty())
        Receiver.ReceiverNumber = Cut("Unknown " + std::to_string(FileID), 60);
    Receiver.FindOrAdd(*Database, FileID);
    rs->SetValue("ReceiverID", Receiver.ReceiverID);

    // Without this flag an existing row keeps the antenna columns it has.
    if (withAntenna) {
        rs->SetValue("AntennaNumber", text::Trim(Antenna->SerialNumber, " \t\r\n"));
        rs->SetValue("AntennaType", text::Trim(Antenna->ID, " \t\r\n"));
        rs->SetValue("AntennaDeltaH", Antenna->DeltaH);
        rs->SetValue("AntennaDeltaE", Antenna->DeltaE);
        rs->SetValue("AntennaDeltaN", Antenna->DeltaN);
        rs->SetValue("AntennaHeight", Antenna->Height);
        rs->SetValue("AntennaSlant", Antenna->Slant);
        rs->SetValue("AntennaARP", Antenna->ToARP);
        Antenna->SetVisible(true);
    }
    rs->SetValue("ApproxX", ApproxX);
    rs->SetValue("ApproxY", ApproxY);
    rs->SetValue("ApproxZ", ApproxZ);
    rs->SetValue("GPSTimeBeg", dao::Currency{GPSTimeBeg});
    rs->SetValue("GPSTimeEnd", dao::Currency{GPSTimeEnd});
    rs->SetValue("DefWaveLenFactorL1", DefWaveLenFactorL1);
    rs->SetValue("DefWaveLenFactorL2", DefWaveLenFactorL2);
    rs->SetValue("NumWaveLenPRN", NumWaveLenPRN);
    rs->SetValue("NumWaveLenRecords", NumWaveLenRecords);
    rs->SetValue("NumObsTypes", NumObsTypes);
    rs->SetValue("ObsInterval", ObsInterval);
    rs->SetValue("NumberLeapSec", NumberLeapSec);
    rs->SetValue("RcvrClockApplied", RcvrClockApplied);
    rs->SetValue("NumberOfSat", NumberOfSat);
    rs->SetValue("NextSat", NextSat);
    rs->SetValue("NumberObsEpochs", NumberObsEpochs);
    rs->SetValue("NumberObsFiles", NumberObsFiles);
    // The cast to int32_t comes before the widening, so a mask with the top bit set is stored as a
    // negative number that fits a signed 32-bit column; LoadFromRecordset reverses it.
    rs->SetValue("ObsPresents", static_cast<long long>(static_cast<int32_t>(gnss::models::ObsSetToMask(ObsPresents))));
    rs->SetValue("OrigFileTyp", int{OrigFileTyp});
    rs->SetValue("OriginalFileVersion", OriginalFileVersion);
    rs->SetValue("StopAndGo", StopAndGo);
    rs->SetValue("OriginalFileName", OriginalFileName);
    rs->SetValue("OriginalFileSize", OriginalFileSize);
    rs->SetValue("OriginalFileTime", dao::Date{OriginalFileTime});
    // Null stands for statistics that are not known. Loading sees a length other than 36 or 32
    // bytes and clears the flag.
    rs->SetValue("SatObs", SatObsValid ? dao::Variant(ItemSetBytes(SatObs)) : dao::Variant());
    rs->SetValue("Sats", SatsValid ? dao::Variant(SatSetBytes(Sats)) : dao::Variant());
    rs->Update();
    return true;
}

// Derives the satellite arcs and statistics of one file from its stored epochs. The header is
// loaded first because Save writes all its fields back, and the progress range and caption come
// from it.
void TQVX_FileHeader::RebuildStatistics(int32_t fileId) {
    LoadByFileID(fileId);
    // The old arcs go before the epochs are read, otherwise the rebuilt ones would be added to
    // them.
    Database->ExecuteBound("DELETE FROM SatArray WHERE FileID = ?", {fileId});
    TQVX_Epoch epoch(Database, ParamDatabase, true);
    StartProgress(NumberObsEpochs);
    Name = TotalFiles <= 0 ? "Converting " + MarkerName
                           : "Converting " + MarkerName + " " + std::to_string(CurrentFile) + "/" + std::to_string(TotalFiles);
    // The order puts the rows of one epoch next to each other and the epochs in time order, which
    // the arc tracking in the loop follows.
    epoch.SetRecordset(Database->OpenRecordsetBound("SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON "
                                                    "e.EpochID = s.EpochID WHERE (e.FileID=?) ORDER BY "
                                                    "e.GPSTime,e.EpochID,s.SatNum;",
                                                    {fileId}),
                       true);
    epoch.OpenSatArray();
    // The loop below just adds bits, so the sets loaded with the header must be emptied first.
    Sats.reset();
    SatObs.fill(0);
    // Read returns true at the end of the data, hence the negation.
    while (!epoch.Read()) {
        epoch.TrackSatelliteArcs();
        Sats |= epoch.SeenSatellites();
        for (int i = 0; i <= 8; ++i) SatObs[static_cast<size_t>(i)] |= epoch.SystemItemSet(i);
        ProgressStep();
    }
    epoch.FlushNewSatellites();
    // Must be set before Save, which would otherwise write null for both blocks.
    SatsValid = SatObsValid = true;
    Save(fileId, true);
    ++CurrentFile;
}

// Rebuilds every file in the table. TotalFiles and CurrentFile feed the caption in
// RebuildStatistics, which advances CurrentFile itself: three files show 1/3, 2/3 and 3/3.
void TQVX_FileHeader::RebuildAll() {
    auto rs = Database->OpenRecordset("SELECT FileId,MarkerName,NumberObsEpochs FROM RinexFiles");
    TotalFiles = rs->RecordCount();
    CurrentFile = 1;
    // The IDs are collected and the recordset is closed first, because RebuildStatistics edits
    // rows of the same table.
    std::vector<int32_t> ids;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) ids.push_back(rs->GetInteger("FileId"));
    rs.reset();
    for (int32_t id : ids) RebuildStatistics(id);
}

}  // namespace qvx
