// Spectrum tests of a map: tests, their measurements and channel rows.
#include "mapdb/FieldMapDB.h"

#include <cmath>

namespace q7kdatabase {

using sql::Arg;

namespace {

// Values that are not all numbers (or a channel without satellites) are
// stored as 0 with their valid bit cleared.
void Normalise(SpectrumMeasChannel& c) {
    // Only NaN fails this test; infinities pass as numbers.
    auto num = [](double v) { return !std::isnan(v); };
    // The three AGC values stand or fall together: with AGC_Nom 40 and AGC_Meas NaN, all three
    // become 0 and bit 1 is cleared. The bit is then what tells a missing value from a measured 0.
    if (num(c.AGC_Nom) && num(c.AGC_Meas) && num(c.AGC_RMS))
        c.DataFlags |= 1;
    else {
        // Only this group's bit changes, so flags of 7 become 6 here and the bits for the C and P
        // groups stay as they were.
        c.DataFlags &= ~1;
        c.AGC_Nom = c.AGC_Meas = c.AGC_RMS = 0;
    }
    // A satellite count of 0 discards the group even when both of its values are numbers.
    if (num(c.C_RMS) && num(c.C_SNR) && c.C_SATS != 0)
        c.DataFlags |= 2;
    else {
        c.DataFlags &= ~2;
        c.C_SNR = c.C_RMS = 0;
        c.C_SATS = 0;
    }
    // Each group is judged on its own. A channel with good AGC and C values but P_SATS 0 that
    // arrives with flags 0 leaves with 3, which is 1 + 2.
    if (num(c.P_RMS) && num(c.P_SNR) && c.P_SATS != 0)
        c.DataFlags |= 4;
    else {
        c.DataFlags &= ~4;
        c.P_SNR = c.P_RMS = 0;
        c.P_SATS = 0;
    }
}

}  // namespace

// Stores the test row first and then its measurements, all inside the one transaction opened here
// or by the caller. A missing ID or time is filled in on the caller's object and stays there even
// if the save fails.
DBRes FieldMapDB::AddSpectrumTest(SpectrumTest& test, bool inTransaction) {
    if (!Connected()) return dbres::NotOpen;
    if (!test.GetID().IsSet()) test.GenerateID();
    if (test.GetTime() == 0.0) test.SetCurTime();
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    const std::u16string rcvName = test.GetRcvName(), rcvId = test.GetRcvID();
    {
        // Bound in the table's column order (ObjID is its fourth column).
        sql::Statement s;
        r = CreateInsertQuery(&s.s, "SpectrumTests", 6, Insert);
        if (r == dbres::Ok && StoreError(sql::BindArgs(s.s, {Arg::OfId(1, test.GetID()), Arg::OfText(2, test.GetNameString()),
                                                             Arg::OfReal(3, test.GetTime()), Arg::OfId(4, test.GetObjID()),
                                                             Arg::OfText(5, rcvName), Arg::OfText(6, rcvId)})) != SQLITE_OK)
            r = dbres::Failure;
        if (r == dbres::Ok && StoreError(sqlite3_step(s.s)) != SQLITE_DONE) r = FailureCode();
    }
    // The measurements are passed with inTransaction false because they belong to the transaction
    // already in force. The first failure ends the loop, and its code reaches EndTransaction.
    for (size_t i = 0; i < test.GetMeas()->size() && r == dbres::Ok; ++i)
        r = AddSpectrumTestMeas(test.GetID(), (*test.GetMeas())[i], false);
    r = EndTransaction(inTransaction, r);
    // Listeners hear of the test only after EndTransaction has reported success.
    if (r == dbres::Ok) Notify([&test, map = mapId_](IMapsEventsHandler& h) { h.ObjectAdded(&test, map); });
    return r;
}

// Writes one measurement row and then one data row per channel. As with the test, a missing ID and
// time are generated in the caller's object, and they have to be there before the binds below read
// them.
DBRes FieldMapDB::AddSpectrumTestMeas(const boost::uuids::uuid& testId, SpectrumMeas& meas, bool inTransaction) {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    if (!meas.GetID().IsSet()) meas.GenerateID();
    if (meas.GetTime() == 0.0) meas.SetCurTime();
    // The testId argument is only a default: a measurement that already carries a test ID keeps it
    // and is stored under it.
    if (meas.GetTestID()->is_nil()) meas.SetTestID(testId);
    const std::u16string antenna = meas.GetAntennaID(), cable = meas.GetCableType();
    {
        sql::Statement s;
        r = CreateInsertQuery(&s.s, "SpectrumTestMeas", 17, Insert);
        if (r == dbres::Ok &&
            StoreError(sql::BindArgs(
                s.s, {Arg::OfId(1, meas.GetID()), Arg::OfText(2, meas.GetNameString()), Arg::OfReal(3, meas.GetTime()),
                      Arg::OfId(4, *meas.GetTestID()), Arg::OfInt(5, meas.GetAntennaConnection()), Arg::OfText(6, antenna),
                      Arg::OfText(7, cable), Arg::OfReal(8, meas.GetCableLength()), Arg::OfInt(9, meas.GetElevMask()),
                      Arg::OfReal(10, meas.GetAGC()), Arg::OfInt(11, meas.GetInbandInterf()), Arg::OfInt(12, meas.GetUHF()),
                      Arg::OfInt(13, meas.GetComBoard()), Arg::OfInt(14, meas.GetBluetooth()), Arg::OfInt(15, meas.GetWiFi()),
                      Arg::OfInt(16, meas.GetGSM()), Arg::OfInt(17, meas.GetSampleCount())})) != SQLITE_OK)
            r = dbres::Failure;
        if (r == dbres::Ok && StoreError(sqlite3_step(s.s)) != SQLITE_DONE) r = FailureCode();
    }
    // A measurement without channels is complete with its own row, and no second statement is
    // prepared.
    if (r == dbres::Ok && !meas.GetChannels()->empty()) {
        sql::Statement s;
        r = CreateInsertQuery(&s.s, "SpectrumTestMeasData", 13, Insert);
        if (r == dbres::Ok && StoreError(sql::BindId(s.s, 1, meas.GetID())) != SQLITE_OK) r = dbres::Failure;
        // The channels are taken by reference, so Normalise also changes the caller's copy and the
        // object in memory agrees with the stored row afterwards.
        for (auto& c : *meas.GetChannels()) {
            // Also catches a failed prepare or ID bind from above, before the first channel is
            // touched.
            if (r != dbres::Ok) break;
            Normalise(c);
            int rc = sqlite3_reset(s.s);
            if (rc == SQLITE_OK)
                rc = sql::BindArgs(s.s, {Arg::OfInt(2, c.SatSys), Arg::OfInt(3, c.FrqBand), Arg::OfReal(4, c.AGC_Nom),
                                         Arg::OfReal(5, c.AGC_Meas), Arg::OfReal(6, c.AGC_RMS), Arg::OfReal(7, c.C_SNR),
                                         Arg::OfReal(8, c.C_RMS), Arg::OfInt(9, c.C_SATS), Arg::OfReal(10, c.P_SNR),
                                         Arg::OfReal(11, c.P_RMS), Arg::OfInt(12, c.P_SATS), Arg::OfInt(13, c.DataFlags)});
            if (rc == SQLITE_OK) rc = sqlite3_step(s.s);
            if (StoreError(rc) != SQLITE_DONE) r = FailureCode();
        }
    }
    return EndTransaction(inTransaction, r);
}

// Expects a statement that stands on a row of SELECT * from SpectrumTestMeas. Column n holds what
// AddSpectrumTestMeas bound as parameter n + 1, so a change in the table's column order has to be
// made in both places. Channels live in another table and are not read here.
void FieldMapDB::ReadMeasRow(sqlite3_stmt* s, SpectrumMeas& meas) {
    meas.Reset();
    meas.SetID(sql::ColumnId(s, 0));
    meas.SetName(sql::ColumnText(s, 1));
    meas.SetTime(sqlite3_column_double(s, 2));
    meas.SetTestID(sql::ColumnId(s, 3));
    meas.SetAntennaConnection(sqlite3_column_int(s, 4));
    meas.SetAntennaID(sql::ColumnText(s, 5).c_str());
    meas.SetCableType(sql::ColumnText(s, 6).c_str());
    meas.SetCableLength(sqlite3_column_double(s, 7));
    meas.SetElevMask(sqlite3_column_int(s, 8));
    meas.SetAGC(sqlite3_column_double(s, 9));
    // The yes/no fields are stored as integers, and any value other than 0 reads as true.
    meas.SetInbandInterf(sqlite3_column_int(s, 10) != 0);
    meas.SetUHF(sqlite3_column_int(s, 11) != 0);
    meas.SetComBoard(sqlite3_column_int(s, 12) != 0);
    meas.SetBluetooth(sqlite3_column_int(s, 13) != 0);
    meas.SetWiFi(sqlite3_column_int(s, 14) != 0);
    meas.SetGSM(sqlite3_column_int(s, 15) != 0);
    meas.SetSampleCount(sqlite3_column_int(s, 16));
}

// Loads a measurement in full with two queries, one for its row and one for its channels. If the
// row can't be read, meas is left untouched; if the channel query stops early, it keeps the
// channels read so far.
DBRes FieldMapDB::GetSpectrumTestMeas(const boost::uuids::uuid& measId, SpectrumMeas& meas) {
    sql::Statement s;
    DBRes r = StepOneRow("SELECT * FROM SpectrumTestMeas WHERE ID=?1", {Arg::OfId(1, measId)}, s);
    if (r != dbres::Ok) return r;
    ReadMeasRow(s.s, meas);
    meas.SetID(measId);
    meas.GetChannels()->clear();
    sql::Statement rows;
    r = PrepareQuery("SELECT * FROM SpectrumTestMeasData WHERE MeasID=?1", &rows.s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindId(rows.s, 1, measId)) != SQLITE_OK) return dbres::Failure;
    int rc;
    while ((rc = StoreError(sqlite3_step(rows.s))) == SQLITE_ROW) {
        SpectrumMeasChannel c;
        c.MeasID = measId;
        c.SatSys = sqlite3_column_int(rows.s, 1);
        c.FrqBand = sqlite3_column_int(rows.s, 2);
        c.AGC_Nom = sqlite3_column_double(rows.s, 3);
        c.AGC_Meas = sqlite3_column_double(rows.s, 4);
        c.AGC_RMS = sqlite3_column_double(rows.s, 5);
        c.C_SNR = sqlite3_column_double(rows.s, 6);
        c.C_RMS = sqlite3_column_double(rows.s, 7);
        c.C_SATS = sqlite3_column_int(rows.s, 8);
        c.P_SNR = sqlite3_column_double(rows.s, 9);
        c.P_RMS = sqlite3_column_double(rows.s, 10);
        c.P_SATS = sqlite3_column_int(rows.s, 11);
        // The flags come back exactly as stored, so a cleared bit still marks its group's zeros as
        // missing values.
        c.DataFlags = sqlite3_column_int(rows.s, 12);
        meas.AddChannel(c);
    }
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// Loads the test and its measurement rows but no channel data; GetSpectrumTestMeas fetches the
// channels of a single measurement. The measurement list is cleared before it is filled, so
// repeated calls don't pile up entries.
DBRes FieldMapDB::GetSpectrumTestInfo(const boost::uuids::uuid& testId, SpectrumTest& test) {
    sql::Statement s;
    DBRes r = StepOneRow("SELECT * FROM SpectrumTests WHERE ID=?1", {Arg::OfId(1, testId)}, s);
    if (r != dbres::Ok) return r;
    test.SetID(sql::ColumnId(s.s, 0));
    test.SetName(sql::ColumnText(s.s, 1));
    test.SetTime(sqlite3_column_double(s.s, 2));
    test.SetRcvName(sql::ColumnText(s.s, 4).c_str());
    test.SetRcvID(sql::ColumnText(s.s, 5).c_str());
    test.GetMeas()->clear();
    sql::Statement rows;
    r = PrepareQuery("SELECT * FROM SpectrumTestMeas WHERE TestID=?1", &rows.s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindId(rows.s, 1, testId)) != SQLITE_OK) return dbres::Failure;
    int rc;
    while ((rc = StoreError(sqlite3_step(rows.s))) == SQLITE_ROW) {
        SpectrumMeas meas;
        ReadMeasRow(rows.s, meas);
        meas.SetTestID(testId);
        test.GetMeas()->push_back(meas);
    }
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

DBRes FieldMapDB::DeleteSpectrumTest(const boost::uuids::uuid& testId, bool inTransaction) {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    // No lookup precedes the DELETE, and for SQLite a DELETE that matches no row still succeeds.
    r = EndTransaction(inTransaction, RunBound("DELETE FROM SpectrumTests WHERE ID=?1", {Arg::OfId(1, testId)}));
    // The ID and the map ID are captured by value, so the event does not depend on the caller's
    // variables.
    if (r == dbres::Ok) Notify([testId, map = mapId_](IMapsEventsHandler& h) { h.ObjectDeleted(testId, map); });
    return r;
}

}  // namespace q7kdatabase
