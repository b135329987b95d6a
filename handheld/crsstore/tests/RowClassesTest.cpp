/*
 * Runs the row classes against a private copy of the database and compares the statements they
 * send, as kept by the fixture, with exact texts. One template takes every listed table through
 * read, insert, update and erase. The other tests pin down details: quoting of numbers, escaping,
 * null parents, missing keys, failed inserts and reading from a cursor. Many checks use Last(),
 * which returns the latest statement, so a query added between an action and its check would break
 * them.
 */
#include "CrsFixture.h"

#include "crsstore/CoordinateAxesNames.h"
#include "crsstore/CoordinateSystemGroups.h"
#include "crsstore/CoordinateSystemTypes.h"
#include "crsstore/CoordinateSystems.h"
#include "crsstore/Ellipsoids.h"
#include "crsstore/GeographicAreas.h"
#include "crsstore/Languages.h"
#include "crsstore/LocalizedAbbreviations.h"
#include "crsstore/LocalizedNames.h"
#include "crsstore/PrimeMeridians.h"
#include "crsstore/TransformationModels.h"
#include "crsstore/TransformationParameters.h"
#include "crsstore/TransformationValues.h"
#include "crsstore/Transformations.h"
#include "crsstore/UnitOfMeasure.h"
#include "crsstore/UnitTypes.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <tuple>

using namespace crsstore;

namespace {

using RowClasses = CrsFixture;

// Read by key, insert a copy under a key holding a quote, read it back,
// update it, erase it: the same steps for every table of the database.
template <class Row, class... Keys>
void ExerciseTable(Database& db, std::tuple<Keys...> keys, std::u16string Row::*firstKey, std::u16string Row::*someText) {
    // All tables share these lines, so the type name in a failure message tells which one was
    // being tested.
    SCOPED_TRACE(typeid(Row).name());
    // std::apply spreads the tuple into constructor arguments after db, which lets one template
    // serve keys of one, two or three parts.
    Row original = std::apply([&](auto... k) { return Row(db, k...); }, keys);
    // A failure here ends the work on this table only; the caller goes on with the next.
    ASSERT_FALSE(original.IsNewRow());
    ASSERT_FALSE((original.*firstKey).empty());

    Row copy = original;
    copy.*firstKey = u"O'Brien's <copy>";
    // firstKey must be the member that matches the first constructor argument, or the reads below
    // would look for the wrong row. Further key parts keep their values.
    std::get<0>(keys) = copy.*firstKey;
    // insert() is called directly because save() picks between insert and update, and this row
    // began as a copy of one already read.
    EXPECT_GT(copy.insert(), 0u);
    EXPECT_FALSE(copy.IsNewRow());

    Row loaded = std::apply([&](auto... k) { return Row(db, k...); }, keys);
    ASSERT_FALSE(loaded.IsNewRow());
    // Comparing the XML checks the stored columns in one step, without naming the members of each
    // class.
    EXPECT_EQ(loaded.xml(), copy.xml());

    // someText must not be a key column, since the next read still uses the same key. The quotes
    // test escaping in the update as well.
    loaded.*someText = u"edited 'text'";
    loaded.save();  // an update, the row having been read
    Row edited = std::apply([&](auto... k) { return Row(db, k...); }, keys);
    EXPECT_EQ(edited.*someText, u"edited 'text'");

    edited.erase();
    Row gone = std::apply([&](auto... k) { return Row(db, k...); }, keys);
    EXPECT_TRUE(gone.IsNewRow());
    EXPECT_TRUE((gone.*firstKey).empty());
    // The inner apply drops the changed first key and puts the original one back, keeping the
    // rest.
    Row again = std::apply([&](auto... k) { return Row(db, k...); },
                           std::apply([&](auto, auto... rest) { return std::make_tuple(original.*firstKey, rest...); }, keys));
    EXPECT_FALSE(again.IsNewRow());  // the original row is untouched
}

TEST_F(RowClasses, EveryTableReadsInsertsUpdatesAndErases) {
    Database& db = *db_;
    using S = std::u16string;
    // The keys are wrapped in S so that the tuple holds strings. With plain literals it would hold
    // pointers, and the template could not assign the new key to it. The second, empty key part is
    // the zone column of a system stored without a zone.
    ExerciseTable<CoordinateSystems>(db, std::make_tuple(S(u"CSG_WGS_84"), S()), &CoordinateSystems::CoordinateSystemID,
                                     &CoordinateSystems::Remarks);
    ExerciseTable<CoordinateAxesNames>(db, std::make_tuple(S(u"AXES_LAT_LON")), &CoordinateAxesNames::CoordinateAxesName,
                                       &CoordinateAxesNames::Remarks);
    ExerciseTable<CoordinateSystemTypes>(db, std::make_tuple(S(u"GEODETIC")), &CoordinateSystemTypes::CoordinateSystemType,
                                         &CoordinateSystemTypes::Remarks);
    ExerciseTable<Ellipsoids>(db, std::make_tuple(S(u"ELL_WGS_84")), &Ellipsoids::EllipsoidID, &Ellipsoids::Remarks);
    ExerciseTable<PrimeMeridians>(db, std::make_tuple(S(u"PM_GREENWICH")), &PrimeMeridians::PrimeMeridianID,
                                  &PrimeMeridians::Remarks);
    ExerciseTable<Languages>(db, std::make_tuple(S(u"en-US")), &Languages::LanguageID, &Languages::NativeName);
    ExerciseTable<LocalizedNames>(db, std::make_tuple(S(u"CSG_WGS_84"), S(u"en-US")), &LocalizedNames::ObjectID,
                                  &LocalizedNames::LocalizedName);
    ExerciseTable<CoordinateSystemGroups>(db, std::make_tuple(S(u"GRP_GERMANY")), &CoordinateSystemGroups::GroupID,
                                          &CoordinateSystemGroups::Remarks);
    ExerciseTable<GeographicAreas>(db, std::make_tuple(S(u"AREA_EPSG_1262")), &GeographicAreas::AreaID,
                                   &GeographicAreas::Remarks);
    ExerciseTable<Transformations>(db, std::make_tuple(S(u"TRN_GEOID_EGM96")), &Transformations::TransformationID,
                                   &Transformations::Remarks);
    ExerciseTable<TransformationModels>(db, std::make_tuple(S(u"MDL_HELMERT")), &TransformationModels::TransformationModelID,
                                        &TransformationModels::Remarks);
    // UnitType serves as the editable text here, as this table's columns include no Remarks.
    ExerciseTable<TransformationParameters>(db, std::make_tuple(S(u"MDL_HELMERT"), S(u"PAR_X_AXIS_TRANSLATION")),
                                            &TransformationParameters::TransformationModelID,
                                            &TransformationParameters::UnitType);
    // The longest key: three parts, of which only TransformationID is replaced in the copy.
    ExerciseTable<TransformationValues>(
        db, std::make_tuple(S(u"PRJ_UTM_ZONE_32N"), S(u"MPR_TRANSVERSE_MERCATOR"), S(u"PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN")),
        &TransformationValues::TransformationID, &TransformationValues::StringValue);
    ExerciseTable<UnitTypes>(db, std::make_tuple(S(u"LENGTH")), &UnitTypes::UnitType, &UnitTypes::Remarks);
    ExerciseTable<UnitOfMeasure>(db, std::make_tuple(S(u"UOM_METRE")), &UnitOfMeasure::UnitID, &UnitOfMeasure::Remarks);
    ExerciseTable<LocalizedAbbreviations>(db, std::make_tuple(S(u"UOM_METRE"), S(u"en-US")), &LocalizedAbbreviations::ObjectID,
                                          &LocalizedAbbreviations::LocalizedAbbreviation);
}

TEST_F(RowClasses, ModelClassStatementsAreThePatternsTexts) {
    // A row made from the database alone reads nothing; it starts out new and empty.
    LocalizedNames empty(db_.get());
    EXPECT_EQ(LocalizedNames::select_string, u"select ObjectID,LanguageID,LocalizedName from LocalizedNames");
    EXPECT_EQ(empty.num_cols(), 3u);

    LocalizedNames wgs(*db_, u"CSG_WGS_84", u"en-US");
    EXPECT_EQ(Last(),
              u"select ObjectID,LanguageID,LocalizedName from LocalizedNames where ObjectID='CSG_WGS_84' and "
              u"LanguageID='en-US'");
    EXPECT_EQ(wgs.LocalizedName, u"WGS 84");

    LocalizedNames row(db_.get());
    // The quote in the key has to be doubled in SQL and turned into an entity in XML, so one value
    // tests both.
    row.ObjectID = u"O'Neil";
    row.LanguageID = u"de-DE";
    row.LocalizedName = u"a<b";
    row.save();
    // The row was never read, so the first save() inserts. Column names are joined by a bare
    // comma, values by a comma and a space.
    EXPECT_EQ(Last(), u"insert into LocalizedNames(ObjectID,LanguageID,LocalizedName) values('O''Neil', 'de-DE', 'a<b')");
    row.LocalizedName = u"c";
    row.save();
    // The same call now updates, since the insert ended the row's new state. Key columns appear in
    // the set list as well as in the where clause.
    EXPECT_EQ(Last(),
              u"update LocalizedNames set ObjectID='O''Neil', LanguageID='de-DE', LocalizedName='c' where "
              u"ObjectID='O''Neil' and LanguageID='de-DE'");
    EXPECT_EQ(row.xml(),
              u"<LocalizedNames><ObjectID>O&apos;Neil</ObjectID><LanguageID>de-DE</LanguageID>"
              u"<LocalizedName>c</LocalizedName></LocalizedNames>");
    // The two arguments become an attribute name and value on the outer element; the content stays
    // the same.
    EXPECT_EQ(row.xml(u"id", u"7"),
              u"<LocalizedNames id=\"7\"><ObjectID>O&apos;Neil</ObjectID><LanguageID>de-DE</LanguageID>"
              u"<LocalizedName>c</LocalizedName></LocalizedNames>");
    row.erase();
    EXPECT_EQ(Last(), u"delete from LocalizedNames where ObjectID='O''Neil' and LanguageID='de-DE'");
    EXPECT_TRUE(LocalizedNames(*db_, u"O'Neil", u"de-DE").IsNewRow());
}

TEST_F(RowClasses, RealsAreBareInInsertsAndQuotedInUpdates) {
    Ellipsoids e(db_.get());
    e.EllipsoidID = u"ELL_TEST";
    // A whole number is written without a decimal point, as 6378137.
    e.SemiMajorAxis = 6378137.0;
    // Seventeen significant digits are enough to restore any double exactly, which is why the
    // value read back can be compared with EXPECT_EQ.
    e.Flattening = 0.0033528106647474805;
    e.Editable = 1;
    e.InformationSource = u"x";
    e.Remarks = u"r'";
    e.RevisionDate = u"2024-01-01";
    e.save();
    EXPECT_EQ(Last(),
              u"insert into Ellipsoids(EllipsoidID,SemiMajorAxis,Flattening,Editable,InformationSource,Remarks,"
              u"RevisionDate) values('ELL_TEST', 6378137, 0.0033528106647474805, 1, 'x', 'r''', '2024-01-01')");
    e.save();
    // Reals gain quotes in an update, while the integer Editable stays bare.
    EXPECT_EQ(Last(),
              u"update Ellipsoids set EllipsoidID='ELL_TEST', SemiMajorAxis='6378137', "
              u"Flattening='0.0033528106647474805', Editable=1, InformationSource='x', Remarks='r''', "
              u"RevisionDate='2024-01-01' where EllipsoidID='ELL_TEST'");
    Ellipsoids back(*db_, u"ELL_TEST");
    EXPECT_EQ(back.Flattening, 0.0033528106647474805);  // every digit kept

    TransformationValues v(*db_, u"PRJ_UTM_ZONE_32N", u"MPR_TRANSVERSE_MERCATOR", u"PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN");
    EXPECT_EQ(Last(),
              u"select TransformationID,TransformationModelID,TransformationParameterID,DoubleValue,StringValue,"
              u"Editable from TransformationValues where TransformationID='PRJ_UTM_ZONE_32N' and "
              u"TransformationModelID='MPR_TRANSVERSE_MERCATOR' and "
              u"TransformationParameterID='PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN'");
    EXPECT_EQ(v.DoubleValue, 0.9996);
    // Nothing was changed, yet update() still sends every column.
    v.update();
    EXPECT_EQ(Last(),
              u"update TransformationValues set TransformationID='PRJ_UTM_ZONE_32N', "
              u"TransformationModelID='MPR_TRANSVERSE_MERCATOR', "
              u"TransformationParameterID='PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN', DoubleValue='0.9996', "
              u"StringValue='', Editable=0 where TransformationID='PRJ_UTM_ZONE_32N' and "
              u"TransformationModelID='MPR_TRANSVERSE_MERCATOR' and "
              u"TransformationParameterID='PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN'");
    EXPECT_EQ(v.xml(),
              u"<TransformationValues><TransformationID>PRJ_UTM_ZONE_32N</TransformationID>"
              u"<TransformationModelID>MPR_TRANSVERSE_MERCATOR</TransformationModelID>"
              u"<TransformationParameterID>PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN</TransformationParameterID>"
              u"<DoubleValue>0.9996</DoubleValue><StringValue></StringValue><Editable>0</Editable>"
              u"</TransformationValues>");
    v.erase();
    EXPECT_EQ(Last(),
              u"delete from TransformationValues where TransformationID='PRJ_UTM_ZONE_32N' and "
              u"TransformationModelID='MPR_TRANSVERSE_MERCATOR' and "
              u"TransformationParameterID='PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN'");
    // The generated file also keeps epochs and rates beside the six columns; an insert leaves them at 0.
    TransformationValues n(db_.get());
    // The key of the row just erased is used again; had that row stayed, this insert would meet a
    // duplicate.
    n.TransformationID = u"PRJ_UTM_ZONE_32N";
    n.TransformationModelID = u"MPR_TRANSVERSE_MERCATOR";
    n.TransformationParameterID = u"PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN";
    // A small value must be written out in plain decimals, 0.00000015, and not with an exponent.
    n.DoubleValue = 1.5e-7;
    n.insert();
    EXPECT_EQ(Last(),
              u"insert into TransformationValues(TransformationID,TransformationModelID,TransformationParameterID,"
              u"DoubleValue,StringValue,Editable) values('PRJ_UTM_ZONE_32N', 'MPR_TRANSVERSE_MERCATOR', "
              u"'PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN', 0.00000015, '', 0)");
}

TEST_F(RowClasses, LongsAreNeverQuoted) {
    GeographicAreas a(db_.get());
    a.AreaID = u"AREA_TEST";
    a.IsoA2Code = u"US";
    a.IsoA3Code = u"USA";
    a.IsoNCode = 840;
    a.SouthBoundLat = -0.5;
    a.NorthBoundLat = 0.5;
    // West 3 and east -3 are written just as set: this class does not adjust bounds as
    // CoordinateSystemsExt does.
    a.WestBoundLon = 3.0;
    a.EastBoundLon = -3.0;
    a.save();
    EXPECT_EQ(Last(),
              u"insert into GeographicAreas(AreaID,IsoA2Code,IsoA3Code,IsoNCode,SouthBoundLat,NorthBoundLat,"
              u"WestBoundLon,EastBoundLon,PolygonFileName,Editable,InformationSource,RevisionDate,Remarks) "
              u"values('AREA_TEST', 'US', 'USA', 840, -0.5, 0.5, 3, -3, '', 0, '', '', '')");
    a.save();
    // One fragment shows both forms side by side, the long bare and the real in quotes.
    EXPECT_NE(Last().find(u", IsoNCode=840, SouthBoundLat='-0.5'"), std::u16string::npos) << Narrow(Last());
    EXPECT_NE(a.xml().find(u"<IsoNCode>840</IsoNCode>"), std::u16string::npos);

    TransformationParameters p(*db_, u"MDL_HELMERT", u"PAR_SCALE_DIFFERENCE");
    // The lowest int checks that the sign and all ten digits survive both the statement and the
    // read below.
    p.ParameterOrder = INT_MIN;
    p.save();
    EXPECT_NE(Last().find(u", ParameterOrder=-2147483648 where"), std::u16string::npos) << Narrow(Last());
    EXPECT_EQ(TransformationParameters(*db_, u"MDL_HELMERT", u"PAR_SCALE_DIFFERENCE").ParameterOrder, INT_MIN);
}

TEST_F(RowClasses, FlagsKeepTheirLowEightBits) {
    Query q(*db_);
    // Written by a plain query, so the stored number really is 200 before the class reads it.
    q.execute(u"update Transformations set Editable=200 where TransformationID='TRN_GEOID_EGM96'");
    Transformations t(*db_, u"TRN_GEOID_EGM96");
    // Read as a signed 8-bit number, 200 becomes 200 - 256 = -56.
    EXPECT_EQ(t.Editable, -56);
    t.save();
    // Saving writes the narrowed value back, so the stored 200 is replaced by -56.
    EXPECT_NE(Last().find(u", Editable=-56, Preferable=1, "), std::u16string::npos) << Narrow(Last());
}

TEST_F(RowClasses, SaveInsertsOnceThenUpdates) {
    UnitTypes u(db_.get());
    u.UnitType = u"VOLUME";
    u.save();
    EXPECT_EQ(Last(), u"insert into UnitTypes(UnitType,Remarks) values('VOLUME', '')");
    // Only Remarks changes, but the update below lists both columns.
    u.Remarks = u"cubic";
    u.save();
    EXPECT_EQ(Last(), u"update UnitTypes set UnitType='VOLUME', Remarks='cubic' where UnitType='VOLUME'");
    EXPECT_EQ(u.xml(), u"<UnitTypes><UnitType>VOLUME</UnitType><Remarks>cubic</Remarks></UnitTypes>");
}

TEST_F(RowClasses, FailedInsertKeepsTheRowNew) {
    UnitTypes u(db_.get());
    u.UnitType = u"LENGTH";  // exists already
    // Zero reports the failure, and the row stays new because nothing was stored.
    EXPECT_EQ(u.insert(), 0u);
    EXPECT_TRUE(u.IsNewRow());
    // Statements are counted because Last() would still show the failed insert and could not prove
    // that erase() sent nothing.
    size_t before = statements_.size();
    UnitTypes fresh(db_.get());
    fresh.erase();  // a new row: no statement
    EXPECT_EQ(statements_.size(), before);
}

TEST_F(RowClasses, MissingKeyLeavesTheRowClearedAndNew) {
    // No row has this key; the constructor reports that through IsNewRow() and not by failing.
    CoordinateSystems cs(*db_, u"CSG_NOWHERE", u"");
    EXPECT_TRUE(cs.IsNewRow());
    EXPECT_TRUE(cs.CoordinateSystemID.empty());
    EXPECT_EQ(cs.Editable, 0);
    LocalizedAbbreviations other(*db_, u"UOM_METRE", u"fr-FR");  // only en-US is stored
    EXPECT_TRUE(other.IsNewRow());
    EXPECT_TRUE(other.LocalizedAbbreviation.empty());
    // Here both key parts are filled, and the row found is the grid system of that zone.
    CoordinateSystems zoned(*db_, u"CSP_WGS_84", u"ZNA_UTM_ZONE_32N");
    EXPECT_EQ(zoned.BaseSystemID, u"CSG_WGS_84");
    EXPECT_EQ(zoned.CoordinateSystemType, u"GRID");
}

TEST_F(RowClasses, SelectTextsAndCursors) {
    // A star head in any case is replaced by the class's columns.
    LocalizedNames caps(db_.get(), u"SELECT * FROM LocalizedNames WHERE ObjectID='CSV_EGM96'");
    // Only the head is rewritten; the rest keeps its capitals, as FROM and WHERE show.
    EXPECT_EQ(Last(), u"select ObjectID,LanguageID,LocalizedName FROM LocalizedNames WHERE ObjectID='CSV_EGM96'");
    EXPECT_EQ(caps.LocalizedName, u"EGM96 height");
    EXPECT_FALSE(caps.IsNewRow());
    // Without a space after the star the head is not recognised, so the text is sent as it stands.
    LocalizedNames unchanged(db_.get(), u"select *from LocalizedNames where ObjectID='CSV_EGM96'");
    EXPECT_EQ(Last(), u"select *from LocalizedNames where ObjectID='CSV_EGM96'");

    // One cursor over a join carries two rows side by side.
    Query q(*db_);
    // The literal 'x' takes column 0, so the ellipsoid's columns begin at 1, the offset passed
    // below. They are listed in the class's own order because the row reads them by position.
    q.get_result(
        u"select 'x', e.EllipsoidID, e.SemiMajorAxis, e.Flattening, e.Editable, e.InformationSource, e.Remarks, "
        u"e.RevisionDate from Ellipsoids e where e.EllipsoidID='ELL_GRS_1980'");
    ASSERT_TRUE(q.fetch_row());
    Ellipsoids grs(db_.get(), &q, 1);
    // The row took its values when it was built, so the checks still hold once the cursor is
    // freed.
    q.free_result();
    EXPECT_FALSE(grs.IsNewRow());
    EXPECT_EQ(grs.SemiMajorAxis, 6378137.0);
    EXPECT_EQ(grs.Flattening, 1 / 298.257222101);
}

TEST_F(RowClasses, TopLevelGroupsKeepANullParent) {
    CoordinateSystemGroups europe(*db_, u"GRP_EUROPE");
    // A null parent reads as an empty string, and saving must turn it back into NULL, not ''.
    EXPECT_TRUE(europe.ParentGroup.empty());
    europe.save();
    EXPECT_NE(Last().find(u"ParentGroup=NULL"), std::u16string::npos) << Narrow(Last());
    Query q(*db_);
    // The count asks the database itself, since a row object would show an empty string for either
    // form.
    q.get_result(u"select count(*) from CoordinateSystemGroups where GroupID='GRP_EUROPE' and ParentGroup is null");
    ASSERT_TRUE(q.fetch_row());
    EXPECT_EQ(q.getval(0), 1);
    q.free_result();
}

TEST_F(RowClasses, XmlWithMarkupInNamesIsWellFormed) {
    LocalizedNames n(db_.get());
    // Holds the characters that XML reserves, in a key as well as in plain text.
    n.ObjectID = u"CSG_<odd> & \"quoted\"";
    n.LanguageID = u"en-US";
    n.LocalizedName = u"a < b > c 'd' \u00e9\u20ac";
    Transformations t(*db_, u"TRN_DHDN_TO_WGS_84_2");
    // Unescaped, this text would close its element early and add another one.
    t.Remarks = u"</Remarks><evil/>";
    const std::filesystem::path file = dir_ / "row.xml";
    // XML allows a single root element, so the rows are wrapped in one.
    std::u16string doc = u"<rows>" + n.xml() + n.xml(u"kind", u"name") + t.xml() + u"</rows>";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it. Narrow() keeps the content ASCII.
    std::ofstream(file) << Narrow(doc);
    const std::string cmd = "xmllint --noout " + file.string();
    // Needs xmllint on the path; a missing tool gives a nonzero status too, just as malformed XML
    // does.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << Narrow(doc);
    EXPECT_NE(doc.find(u"<LocalizedName>a &lt; b &gt; c &apos;d&apos;"), std::u16string::npos);
}

}  // namespace
