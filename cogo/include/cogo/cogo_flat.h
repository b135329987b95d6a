/* The flat interface of the coordinate-geometry library, for hosts that load
 * libcogo.so and resolve functions by name. Objects are opaque pointers to the
 * interfaces of cogo.h; texts are UTF-8; booleans are int (non-zero true,
 * results 0 or 1). Text results pass through the registered string callback,
 * whose result is returned (null when no callback is registered). Every
 * delete accepts null. No function throws. */
#ifndef COGO_FLAT_H
#define COGO_FLAT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The callback must copy the text into a host object before it returns. The text can sit in a
   buffer of the library that a later call rewrites: the folder path is a per-thread copy, and a
   position's times live inside the position. */
typedef void* (*CogoStringCallback)(const char* text);
typedef void (*CogoExceptionCallback)(const char* message);
typedef void (*CogoExceptionArgumentCallback)(const char* message, const char* paramName);

void* CSharp_cogo_new_COGOFactory(void);
void CSharp_cogo_delete_COGOFactory(void* factory);
/* Gives empty text, not null, when the coordinate library reports no folder. The text is a copy
   made under a lock, so another thread that sets the folder meanwhile cannot change it. */
void* CSharp_cogo_COGOFactory_path(void);
/* The folder is one setting for the whole process, and null counts as empty. It may be a list
   separated by ';', searched in order for the coordinate system database. Failures are swallowed,
   so the host gets no sign of them here. */
void CSharp_cogo_COGOFactory_set_path(const char* folder);
/* The suffix number rises as trailing parameters are dropped. A null definition counts as empty,
   and any exception gives a null transformer, which the host must test for. The epoch is ISO text
   turned into a decimal year, so "2010-07-02T12:00:00.000" becomes 2010.5; null, empty or a year
   outside 1901 to 2200 becomes 0. */
void* CSharp_cogo_COGOFactory_create_transformer__SWIG_0(const char* definition, const char* id, const char* epoch);
void* CSharp_cogo_COGOFactory_create_transformer__SWIG_1(const char* definition, const char* id);
void* CSharp_cogo_COGOFactory_create_transformer__SWIG_2(const char* definition);
void* CSharp_cogo_COGOFactory_create_transformer__SWIG_3(void);
/* Register this before asking for any text, because until then each text result is null. */
void SWIGRegisterStringCallback_VidiZid(CogoStringCallback callback);
/* The eleven callbacks are told apart by position alone. They share one type, so the compiler
   cannot notice two of them swapped. */
void SWIGRegisterExceptionCallbacks_VidiZid(CogoExceptionCallback, CogoExceptionCallback, CogoExceptionCallback,
                                            CogoExceptionCallback, CogoExceptionCallback, CogoExceptionCallback,
                                            CogoExceptionCallback, CogoExceptionCallback, CogoExceptionCallback,
                                            CogoExceptionCallback, CogoExceptionCallback);
void SWIGRegisterExceptionArgumentCallbacks_VidiZid(CogoExceptionArgumentCallback, CogoExceptionArgumentCallback,
                                                    CogoExceptionArgumentCallback);

/* A void pointer carries no type, so the host must pair each object with the delete function of
   its own interface; a mismatch compiles without a warning. */
void CSharp_cogo_delete_IGridTransformer(void* transformer);
void CSharp_cogo_delete_IPositionFormatter(void* formatter);
void CSharp_cogo_delete_IPosition(void* position);
void CSharp_cogo_delete_ICoordinateSystemInfo(void* info);

void* CSharp_cogo_IGridTransformer_coordinate_system_info__SWIG_0(void* t, const char* id, const char* definition);
void* CSharp_cogo_IGridTransformer_coordinate_system_info__SWIG_1(void* t, const char* id);
void* CSharp_cogo_IGridTransformer_coordinate_system_info__SWIG_2(void* t);
void* CSharp_cogo_IGridTransformer_create_point__SWIG_0(void* t, double x, double y, double z, const char* id);
void* CSharp_cogo_IGridTransformer_create_point__SWIG_1(void* t, double x, double y, double z);
double CSharp_cogo_IGridTransformer_scale_factors_and_convergence(void* t, void* position, double* combined, double* elevation,
                                                                  double* grid, double* convergence);
double CSharp_cogo_IGridTransformer_mean_radius_of_curvature(void* t, void* position);
double CSharp_cogo_IGridTransformer_radius_of_curvature(void* t, void* position, double azimuth);
int CSharp_cogo_IGridTransformer_convert__SWIG_0(void* t, void* position, const char* id);
int CSharp_cogo_IGridTransformer_convert__SWIG_1(void* t, void* position);
void* CSharp_cogo_IGridTransformer_id__SWIG_0(void* t, int which);
void* CSharp_cogo_IGridTransformer_id__SWIG_1(void* t);
void* CSharp_cogo_IGridTransformer_direct_geodetic_problem(void* t, void* position, double distance, int distance_kind,
                                                           double azimuth, int azimuth_kind, double* heights, int height_mode);
void CSharp_cogo_IGridTransformer_inverse_geodetic_problem(void* t, void* first, void* second, double* distances,
                                                           double* azimuths, double* heights, double* deltas);
/* C has neither overloads nor default arguments, so each shorter call has its own name: suffix n
   lacks the last n parameters, from _0 with all of them down to _8 with the transformer alone. A
   host that changes its argument count must change the suffix too. */
void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_0(void* t, const char* id, int include_height, int append_name,
                                                              int high_precision, int max_length, int space_before_unit,
                                                              double scale, const char* unit);
void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_1(void* t, const char* id, int include_height, int append_name,
                                                              int high_precision, int max_length, int space_before_unit,
                                                              double scale);
void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_2(void* t, const char* id, int include_height, int append_name,
                                                              int high_precision, int max_length, int space_before_unit);
void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_3(void* t, const char* id, int include_height, int append_name,
                                                              int high_precision, int max_length);
void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_4(void* t, const char* id, int include_height, int append_name,
                                                              int high_precision);
void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_5(void* t, const char* id, int include_height, int append_name);
void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_6(void* t, const char* id, int include_height);
void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_7(void* t, const char* id);
void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_8(void* t);

/* In the library's own positions x, north and latitude are the same stored number, as are y, east
   and longitude, and z, up and altitude. The coordinate system of the position decides which
   reading makes sense; no getter converts anything. */
double CSharp_cogo_IPosition_x(void* p);
double CSharp_cogo_IPosition_y(void* p);
double CSharp_cogo_IPosition_z(void* p);
double CSharp_cogo_IPosition_north(void* p);
double CSharp_cogo_IPosition_east(void* p);
double CSharp_cogo_IPosition_up(void* p);
double CSharp_cogo_IPosition_latitude(void* p);
double CSharp_cogo_IPosition_longitude(void* p);
double CSharp_cogo_IPosition_altitude(void* p);
/* Replaces the three components only. The coordinate system and both times stay as they were, so
   the new numbers must already belong to that system. */
void CSharp_cogo_IPosition_set_position(void* p, double x, double y, double z);
/* The library's positions skip a null output pointer and write the others even when the result is
   0. The result is 1 only if all three components are finite, so a position that was never filled,
   which holds NaN, gives 0. */
int CSharp_cogo_IPosition_position(void* p, double* x, double* y, double* z);
void* CSharp_cogo_IPosition_ref_time(void* p);
void* CSharp_cogo_IPosition_acq_time(void* p);
/* Fields are read at fixed places of "YYYY-MM-DDThh:mm:ss.mmm", and those the text does not reach
   become 0. Null sets every field to 0. */
void CSharp_cogo_IPosition_set_ref_time(void* p, const char* iso);
void CSharp_cogo_IPosition_set_acq_time(void* p, const char* iso);
/* The copy is a separate object with the same components, system and times, and needs its own
   delete. */
void* CSharp_cogo_IPosition_clone(void* p);

void* CSharp_cogo_ICoordinateSystemInfo_id(void* i);
void* CSharp_cogo_ICoordinateSystemInfo_csid(void* i);
void* CSharp_cogo_ICoordinateSystemInfo_cszn(void* i);
void* CSharp_cogo_ICoordinateSystemInfo_vsid(void* i);
void* CSharp_cogo_ICoordinateSystemInfo_vszn(void* i);
void* CSharp_cogo_ICoordinateSystemInfo_name(void* i);
void* CSharp_cogo_ICoordinateSystemInfo_epoch(void* i);
void CSharp_cogo_ICoordinateSystemInfo_set_id(void* i, const char* id);
void CSharp_cogo_ICoordinateSystemInfo_set_name(void* i, const char* name);
int CSharp_cogo_ICoordinateSystemInfo_sys_type(void* i);
/* A result of 0 also covers a system without a transformation and a query that failed inside the
   library. */
int CSharp_cogo_ICoordinateSystemInfo_time_affinity(void* i);
double CSharp_cogo_ICoordinateSystemInfo_semi_major_axis(void* i);
double CSharp_cogo_ICoordinateSystemInfo_flattening(void* i);
double CSharp_cogo_ICoordinateSystemInfo_prime_meridian(void* i);
int CSharp_cogo_ICoordinateSystemInfo_defined(void* i);
int CSharp_cogo_ICoordinateSystemInfo_localizable(void* i);

int CSharp_cogo_IPositionFormatter_set(void* f, void* position);
void* CSharp_cogo_IPositionFormatter_position(void* f);
void* CSharp_cogo_IPositionFormatter_epoch(void* f);

#ifdef __cplusplus
}
#endif

#endif
