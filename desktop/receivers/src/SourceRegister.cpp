#include "receivers/SourceRegister.h"
#include "utils/Text.h"

#include "core/ProgramDatabase.h"
#include "core/TextRoutines.h"
#include "platform/Credentials.h"

namespace qvx {

namespace {

const char* const kColumns =
    "[Index], Mountpoint, Source, Format, Details, Carrier, NavSys, Network, Country, Lat, Lon, NeedNmea, "
    "SingleReceiver, Receiver, Compression, Auth, Fee, Bitrate, Host, Port, Login, Password, ReceiverID, "
    "ConnectionType, LoadingInterval, Loading, DeleteOld";

std::string Text(TXNV_Recordset& rs, const char* name) {
    const dao::Variant v = rs.GetValue(name);
    return v.IsNull() ? std::string() : v.AsString();
}

int Int(TXNV_Recordset& rs, const char* name) {
    const dao::Variant v = rs.GetValue(name);
    return v.IsNull() ? 0 : static_cast<int>(v.AsInt64());
}

std::string Protected(const std::string& clear) { return platform::CredentialStore::CurrentUser().Protect(clear); }

}  // namespace

TSourceTable::TSourceTable(TXNV_Database* param) : db_(param) { Reload(); }

TSourceTable::~TSourceTable() {
    try {
        if (!LinksOpen || !LinksOpen()) Compact();
    } catch (const std::exception&) {
        // The rows stay as they are; the next opening compacts them.
    }
}

int TSourceTable::Count() const {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(items_.size());
}

RNTRIPSourceData TSourceTable::GetItems(int i) const {
    std::lock_guard<std::mutex> g(lock_);
    if (i < 0 || i >= static_cast<int>(items_.size()))
        throw ExpNTRIPError(FormatText("TSourceTable.GetItems: index %d/%d out of range", i, static_cast<int>(items_.size())));
    RNTRIPSourceData d = items_[static_cast<size_t>(i)];
    d.Index = i;
    return d;
}

void TSourceTable::SetItems(int i, const RNTRIPSourceData& item) {
    std::lock_guard<std::mutex> g(lock_);
    if (i < 0 || i >= static_cast<int>(items_.size()))
        throw ExpNTRIPError(FormatText("TSourceTable.SetItems: index %d/%d out of range", i, static_cast<int>(items_.size())));
    items_[static_cast<size_t>(i)] = item;
    items_[static_cast<size_t>(i)].Index = i;
}

int TSourceTable::Add() {
    std::lock_guard<std::mutex> g(lock_);
    items_.emplace_back();
    items_.back().Index = static_cast<int>(items_.size()) - 1;
    return items_.back().Index;
}

int TSourceTable::IndexOfMountpoint(const std::string& name) const {
    const std::string key = text::ToLowerAscii(text::Trim(name));
    if (key.empty()) return -1;
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = 0; i < items_.size(); ++i)
        if (text::ToLowerAscii(text::Trim(items_[i].Mountpoint)) == key) return static_cast<int>(i);
    return -1;
}

int TSourceTable::IndexOfReceiverID(const std::string& id) const {
    const std::string key = text::ToLowerAscii(text::Trim(id));
    if (key.empty()) return -1;
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = 0; i < items_.size(); ++i)
        if (!text::Trim(items_[i].Mountpoint).empty() && text::ToLowerAscii(text::Trim(items_[i].ReceiverID)) == key)
            return static_cast<int>(i);
    return -1;
}

int TSourceTable::MountpointIndex(const std::string& name) const {
    const int i = IndexOfMountpoint(name);
    if (i < 0) throw ExpNTRIPError(FormatText("Mountpoint %s is not found", name));
    return i;
}

void TSourceTable::CheckMountpoint(int i) const {
    std::lock_guard<std::mutex> g(lock_);
    if (i < 0 || i >= static_cast<int>(items_.size()) || text::Trim(items_[static_cast<size_t>(i)].Mountpoint).empty())
        throw ExpNTRIPError(FormatText("Mountpoint %d is not found", i));
}

void TSourceTable::Compact() {
    db_->BeginTrans();
    try {
        db_->Execute("DELETE FROM SourceTable WHERE Mountpoint IS NULL OR Trim(Mountpoint) = ''");
        auto rs = db_->OpenRecordset("SELECT [Index], Mountpoint FROM SourceTable ORDER BY [Index], Mountpoint");
        std::vector<std::string> names;
        std::vector<int> old;
        for (; !rs->Eof(); rs->MoveNext()) {
            old.push_back(Int(*rs, "Index"));
            names.push_back(Text(*rs, "Mountpoint"));
        }
        rs.reset();
        // Through negative numbers, so that no two rows share an index on the way.
        for (size_t i = 0; i < old.size(); ++i)
            db_->ExecuteBound("UPDATE SourceTable SET [Index] = ? WHERE [Index] = ? AND Mountpoint = ?",
                              {-1 - static_cast<int>(i), old[i], names[i]});
        db_->Execute("UPDATE SourceTable SET [Index] = -1 - [Index], Loading = FALSE");
        db_->CommitTrans();
    } catch (...) {
        db_->Rollback();
        throw;
    }
}

void TSourceTable::Load() {
    auto rs = db_->OpenRecordset(std::string("SELECT ") + kColumns + " FROM SourceTable ORDER BY [Index]");
    ASourceTable items;
    auto& store = platform::CredentialStore::CurrentUser();
    for (; !rs->Eof(); rs->MoveNext()) {
        RNTRIPSourceData d;
        d.Index = Int(*rs, "Index");
        d.Mountpoint = Text(*rs, "Mountpoint");
        d.Source = Text(*rs, "Source");
        d.Format = static_cast<uint8_t>(Int(*rs, "Format"));
        d.Details = Text(*rs, "Details");
        d.Carrier = static_cast<uint8_t>(Int(*rs, "Carrier"));
        d.NavSys = static_cast<uint8_t>(Int(*rs, "NavSys"));
        d.Network = Text(*rs, "Network");
        d.Country = Text(*rs, "Country");
        d.Lat = rs->GetValue("Lat").IsNull() ? 0 : rs->GetDouble("Lat");
        d.Lon = rs->GetValue("Lon").IsNull() ? 0 : rs->GetDouble("Lon");
        d.NeedNmea = Int(*rs, "NeedNmea") != 0;
        d.SingleReceiver = Int(*rs, "SingleReceiver") != 0;
        d.Receiver = Text(*rs, "Receiver");
        d.Compression = Text(*rs, "Compression");
        d.Auth = static_cast<uint8_t>(Int(*rs, "Auth"));
        d.Fee = Int(*rs, "Fee") != 0;
        d.Bitrate = Int(*rs, "Bitrate");
        d.Port = Text(*rs, "Port");
        d.Host = Text(*rs, "Host");
        d.Login = Text(*rs, "Login");
        // A value protected under another user's key cannot be read: it is entered again.
        d.Password = store.Unprotect(Text(*rs, "Password")).value_or("");
        d.ReceiverID = Text(*rs, "ReceiverID");
        d.ConnectionType = static_cast<uint8_t>(Int(*rs, "ConnectionType"));
        items.push_back(std::move(d));
    }
    std::lock_guard<std::mutex> g(lock_);
    items_ = std::move(items);
    for (size_t i = 0; i < items_.size(); ++i) items_[i].Index = static_cast<int>(i);
}

void TSourceTable::Reload() {
    if (!LinksOpen || !LinksOpen()) Compact();
    Load();
}

void TSourceTable::WriteRow(const RNTRIPSourceData& d, bool insert) {
    const std::initializer_list<dao::Variant> values = {d.Mountpoint,
                                                        d.Source,
                                                        int{d.Format},
                                                        d.Details,
                                                        int{d.Carrier},
                                                        int{d.NavSys},
                                                        d.Network,
                                                        d.Country,
                                                        d.Lat,
                                                        d.Lon,
                                                        d.NeedNmea,
                                                        d.SingleReceiver,
                                                        d.Receiver,
                                                        d.Compression,
                                                        int{d.Auth},
                                                        d.Fee,
                                                        d.Bitrate,
                                                        d.Host,
                                                        d.Port,
                                                        d.Login,
                                                        Protected(d.Password),
                                                        d.ReceiverID,
                                                        int{d.ConnectionType},
                                                        d.Index};
    if (insert)
        db_->ExecuteBound(
            "INSERT INTO SourceTable (Mountpoint, Source, Format, Details, Carrier, NavSys, Network, Country, Lat, Lon, "
            "NeedNmea, SingleReceiver, Receiver, Compression, Auth, Fee, Bitrate, Host, Port, Login, Password, "
            "ReceiverID, ConnectionType, [Index], LoadingInterval, Loading, DeleteOld) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, FALSE, FALSE)",
            values);
    else
        db_->ExecuteBound(
            "UPDATE SourceTable SET Mountpoint = ?, Source = ?, Format = ?, Details = ?, Carrier = ?, NavSys = ?, "
            "Network = ?, Country = ?, Lat = ?, Lon = ?, NeedNmea = ?, SingleReceiver = ?, Receiver = ?, "
            "Compression = ?, Auth = ?, Fee = ?, Bitrate = ?, Host = ?, Port = ?, Login = ?, Password = ?, "
            "ReceiverID = ?, ConnectionType = ? WHERE [Index] = ?",
            values);
}

int TSourceTable::PostNew(const RNTRIPSourceData& itemIn) {
    if (text::Trim(itemIn.Mountpoint).empty()) return -1;
    RNTRIPSourceData item = itemIn;
    if (item.Source.empty() && Count() > 0) item.Source = GetItems(0).Source;
    item.Index = Add();
    SetItems(item.Index, item);
    WriteRow(item, true);
    if (OnItemAdded) OnItemAdded(item.Index);
    return item.Index;
}

void TSourceTable::PostEdit(int i, const RNTRIPSourceData& itemIn) {
    RNTRIPSourceData item = itemIn;
    item.Index = i;
    SetItems(i, item);
    WriteRow(item, false);
    if (text::Trim(item.Mountpoint).empty()) {
        if (OnItemRemoved) OnItemRemoved(i);
    } else if (OnItemChanged) {
        OnItemChanged(i);
    }
}

}  // namespace qvx
