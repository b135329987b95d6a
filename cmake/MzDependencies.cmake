# Imported targets for the Debian libraries that ship no CMake package.
# Libraries with a CMake package (Qt6, SQLite3, PROJ, GeographicLib,
# pugixml, CURL, libzip, nlohmann_json, Boost, Poco, GDAL, GTest, benchmark)
# are found with find_package where a folder needs them.

function(mz_import_library target header lib)
  if(TARGET ${target})
    return()
  endif()
  string(MAKE_C_IDENTIFIER ${target} var)
  find_path(${var}_INCLUDE ${header})
  find_library(${var}_LIBRARY ${lib})
  if(${var}_INCLUDE AND ${var}_LIBRARY)
    add_library(${target} UNKNOWN IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES
      IMPORTED_LOCATION ${${var}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${${var}_INCLUDE})
  endif()
endfunction()

mz_import_library(mz::lodepng lodepng.h lodepng)
mz_import_library(mz::shapelib shapefil.h shp)
mz_import_library(mz::newmat newmat/newmat.h newmat)
if(TARGET mz::newmat)
  # newmat's headers include each other by bare name
  set_property(TARGET mz::newmat APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${mz__newmat_INCLUDE}/newmat)
endif()

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(GSOAPPP QUIET IMPORTED_TARGET GLOBAL gsoapssl++)
  if(TARGET PkgConfig::GSOAPPP)
    add_library(mz::gsoap ALIAS PkgConfig::GSOAPPP)
  endif()
endif()
find_program(MZ_SOAPCPP2 soapcpp2)
