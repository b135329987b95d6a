/* The flat interface of the coordinate library: plain C functions over opaque
 * handles, as programs resolve them by name after loading libcrsmath.so.
 * Coordinates in radians and metres, texts UTF-8, epochs in decimal years.
 * No function lets an error escape: failures come back as 0, null or NaN. */
#ifndef CRSMATH_H
#define CRSMATH_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void* CrsFactoryHandle;
typedef void* CrsTransHandle;
typedef void* CrsDatumInfoHandle;

typedef char* (*CrsStringCallback)(const char* text);
typedef void* (*CrsWStringCallback)(const void* text);
typedef void (*CrsExceptionCallback)(const char* message);
typedef void (*CrsExceptionArgumentCallback)(const char* message, const char* paramName);

CrsFactoryHandle CSharp_new_CSTransFactory(const char* databasePath);
void CSharp_delete_CSTransFactory(CrsFactoryHandle factory);
CrsTransHandle CSharp_CSTransFactory_create(const char* transformList);
void CSharp_CSTransFactory_destroy(CrsTransHandle object);
void CSharp_delete_CSTransBase(CrsTransHandle object);
int CSharp_CSTransBase_AddRef(CrsTransHandle object);
int CSharp_CSTransBase_Release(CrsTransHandle object);
int CSharp_CSTransBase_forward(CrsTransHandle object, double x, double y, double z, double* ox, double* oy, double* oz);
int CSharp_CSTransBase_inverse(CrsTransHandle object, double x, double y, double z, double* ox, double* oy, double* oz);
int CSharp_CSTransBase_forward_t(CrsTransHandle object, double x, double y, double z, double* epochIn, double* ox, double* oy,
                                 double* oz, double* epochOut);
int CSharp_CSTransBase_inverse_t(CrsTransHandle object, double x, double y, double z, double* epochIn, double* ox, double* oy,
                                 double* oz, double* epochOut);
CrsTransHandle CSharp_CSTransBase_clone(CrsTransHandle object);
CrsTransHandle CSharp_CSTransBase_create(CrsTransHandle object);
int CSharp_CSTransBase_GetTimeAffinity(CrsTransHandle object);
double CSharp_CSTransBase_GetDefaultTimeIn(CrsTransHandle object);
double CSharp_CSTransBase_GetDefaultTimeOut(CrsTransHandle object);
void CSharp_CSTransBase_SetDataPath(const char* folder);
char* CSharp_CSTransBase_GetDataPath(void);
void CSharp_CSTransFactory_SetTransformationEpoch(double epoch);
double CSharp_CSTransFactory_GetTransformationEpoch(void);
void CSharp_CSTransFactory_ClearMapFileList(void);
char* CSharp_CSTransFactory_fetchTransList(CrsFactoryHandle factory, const char* sourceId, const char* sourceZone,
                                           const char* sourceVerticalId, const char* sourceVerticalZone,
                                           const char* sourceGeoidId, const char* targetId, const char* targetZone,
                                           const char* targetVerticalId, const char* targetVerticalZone,
                                           const char* targetGeoidId, const char* languageId);
char* CSharp_CSTransFactory_fetchGeoids(CrsFactoryHandle factory, const char* verticalId, const char* verticalZone,
                                        const char* languageId);
void CSharp_CSTransFactory_freeString(void* text);
CrsDatumInfoHandle CSharp_CSTransFactory_getDatumInfo(CrsFactoryHandle factory, const char* id, const char* zone);
CrsDatumInfoHandle CSharp_new_DatumInfo(void);
void CSharp_delete_DatumInfo(CrsDatumInfoHandle info);
int CSharp_DatumInfo_SystemType_get(CrsDatumInfoHandle info);
double CSharp_DatumInfo_SemiMajorAxis_get(CrsDatumInfoHandle info);
double CSharp_DatumInfo_Flattening_get(CrsDatumInfoHandle info);
double CSharp_DatumInfo_GreenwichLongitude_get(CrsDatumInfoHandle info);
void CSharp_DatumInfo_SystemType_set(CrsDatumInfoHandle info, int value);
void CSharp_DatumInfo_SemiMajorAxis_set(CrsDatumInfoHandle info, double value);
void CSharp_DatumInfo_Flattening_set(CrsDatumInfoHandle info, double value);
void CSharp_DatumInfo_GreenwichLongitude_set(CrsDatumInfoHandle info, double value);
void SWIGRegisterStringCallback_crsmathNET(CrsStringCallback callback);
void SWIGRegisterWStringCallback_crsmathNET(CrsWStringCallback callback);
void SWIGRegisterExceptionCallbacks_crsmathNET(
    CrsExceptionCallback applicationException, CrsExceptionCallback arithmeticException,
    CrsExceptionCallback divideByZeroException, CrsExceptionCallback indexOutOfRangeException,
    CrsExceptionCallback invalidCastException, CrsExceptionCallback invalidOperationException, CrsExceptionCallback ioException,
    CrsExceptionCallback nullReferenceException, CrsExceptionCallback outOfMemoryException,
    CrsExceptionCallback overflowException, CrsExceptionCallback systemException);
void SWIGRegisterExceptionArgumentCallbacks_crsmathNET(CrsExceptionArgumentCallback argumentException,
                                                       CrsExceptionArgumentCallback argumentNullException,
                                                       CrsExceptionArgumentCallback argumentOutOfRangeException);

/* "2.6.3.61111". */
const char* GetVersionString(void);

/* Geodesic tools on the ellipsoid (a, f); degrees. The crossing of the
 * geodesics 1-2 and 3-4, and the foot on geodesic 1-2 of the perpendicular
 * from point 3; NaN outputs when the computation fails. */
void Intersection(double lat1, double lon1, double lat2, double lon2, double lat3, double lon3, double lat4, double lon4,
                  double* lat, double* lon, double a, double f);
void Interception(double lat1, double lon1, double lat2, double lon2, double lat3, double lon3, double* lat, double* lon,
                  double a, double f);

/* Geodesic problems on an ellipsoid (degrees, metres), with the calling
 * conventions of GeographicLib's C library. The record is 408 bytes. */
struct geod_geodesic {
    double a;
    double f;
    double reserved[49];
};
void geod_init(struct geod_geodesic* g, double a, double f);
void geod_direct(const struct geod_geodesic* g, double lat1, double lon1, double azi1, double s12, double* plat2, double* plon2,
                 double* pazi2);
double geod_gendirect(const struct geod_geodesic* g, double lat1, double lon1, double azi1, unsigned flags, double s12_a12,
                      double* plat2, double* plon2, double* pazi2, double* ps12, double* pm12, double* pM12, double* pM21,
                      double* pS12);
void geod_inverse(const struct geod_geodesic* g, double lat1, double lon1, double lat2, double lon2, double* ps12, double* pazi1,
                  double* pazi2);
double geod_geninverse(const struct geod_geodesic* g, double lat1, double lon1, double lat2, double lon2, double* ps12,
                       double* pazi1, double* pazi2, double* pm12, double* pM12, double* pM21, double* pS12);

/* A geodesic line from point 1 with azimuth 1 and the positions along it. */
struct geod_geodesicline {
    double lat1;
    double lon1;
    double azi1;
    double a;
    double f;
    unsigned caps;
    double reserved[58];
};
void geod_lineinit(struct geod_geodesicline* l, const struct geod_geodesic* g, double lat1, double lon1, double azi1,
                   unsigned caps);
void geod_position(const struct geod_geodesicline* l, double s12, double* plat2, double* plon2, double* pazi2);
double geod_genposition(const struct geod_geodesicline* l, unsigned flags, double s12_a12, double* plat2, double* plon2,
                        double* pazi2, double* ps12, double* pm12, double* pM12, double* pM21, double* pS12);
/* A polygon (or polyline) built vertex by vertex; num counts its vertices. */
struct geod_polygon {
    int polyline;
    unsigned num;
    int started;
    double state[96];
};
void geod_polygon_init(struct geod_polygon* p, int polylinep);
void geod_polygon_addpoint(const struct geod_geodesic* g, struct geod_polygon* p, double lat, double lon);
void geod_polygon_addedge(const struct geod_geodesic* g, struct geod_polygon* p, double azi, double s);
unsigned geod_polygon_compute(const struct geod_geodesic* g, const struct geod_polygon* p, int reverse, int sign, double* pA,
                              double* pP);
unsigned geod_polygon_testpoint(const struct geod_geodesic* g, const struct geod_polygon* p, double lat, double lon, int reverse,
                                int sign, double* pA, double* pP);
unsigned geod_polygon_testedge(const struct geod_geodesic* g, const struct geod_polygon* p, double azi, double s, int reverse,
                               int sign, double* pA, double* pP);

/* Area (square metres, counter-clockwise positive) and perimeter (metres) of
 * the polygon of n vertices. */
void geod_polygonarea(const struct geod_geodesic* g, double lats[], double lons[], int n, double* pA, double* pP);

/* Flags of geod_gendirect: s12_a12 is an arc length in degrees; longitudes
 * are unrolled instead of reduced to [-180, 180]. */
#define GEOD_ARCMODE 1U
#define GEOD_LONG_UNROLL (1U << 15)

/* The World Magnetic Model 2020: the field and its yearly change at a point
 * (geodetic degrees on WGS 84, east positive; metres above the ellipsoid) and
 * a date (decimal year, extrapolated linearly from 2020.0). Angles in degrees,
 * intensities in nT; rates per year. Calls may run on several threads. */
typedef struct {
    double Declination;
    double Inclination;
    double TotalIntensity;
    double HorizontalIntensity;
    double NorthComponent;
    double EastComponent;
    double DownComponent;
    double DeclinationRate;
    double InclinationRate;
    double TotalIntensityRate;
    double HorizontalIntensityRate;
    double NorthComponentRate;
    double EastComponentRate;
    double DownComponentRate;
} WMMtype_GeoMagneticElements;
void WMM_GeoMag(double latitude, double longitude, double height, double date, WMMtype_GeoMagneticElements* elements);
/* Its Declination alone, the same to the bit, without the rest of the field
 * and the rates (half the work); NaN where WMM_GeoMag answers NaN. */
double WMM_Declination(double latitude, double longitude, double height, double date);

#ifdef __cplusplus
}
#endif

#endif
