# The static HDF5 C library that scripts/build-hdf5 builds from Debian's source, as the imported
# target hdf5_static. Only src/hdf5/ links it (scripts/check-layers keeps hdf5.h there).
if(WIN32)
  set(hdf5_platform mingw)
else()
  set(hdf5_platform linux)
endif()
get_filename_component(hdf5_tree ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(HDF5_STATIC_PREFIX "${hdf5_tree}/build/hdf5/${hdf5_platform}" CACHE PATH
    "Prefix of the static HDF5 build (include/, lib/) made by scripts/build-hdf5")
if(NOT EXISTS ${HDF5_STATIC_PREFIX}/include/hdf5.h OR NOT EXISTS ${HDF5_STATIC_PREFIX}/lib/libhdf5.a)
  message(FATAL_ERROR "No static HDF5 library in ${HDF5_STATIC_PREFIX}: run scripts/build-hdf5 ${hdf5_platform} "
                      "first (or point HDF5_STATIC_PREFIX at such a build)")
endif()

add_library(hdf5_static STATIC IMPORTED)
set_target_properties(hdf5_static PROPERTIES
  IMPORTED_LOCATION ${HDF5_STATIC_PREFIX}/lib/libhdf5.a
  INTERFACE_INCLUDE_DIRECTORIES ${HDF5_STATIC_PREFIX}/include)
if(WIN32)
  # zlib goes into the executable too, so that a copied folder needs no zlib1.dll.
  find_library(HDF5_ZLIB_STATIC NAMES libz.a REQUIRED)
  set_property(TARGET hdf5_static PROPERTY INTERFACE_LINK_LIBRARIES ${HDF5_ZLIB_STATIC} ws2_32)
else()
  find_package(ZLIB REQUIRED)
  set_property(TARGET hdf5_static PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB m ${CMAKE_DL_LIBS})
endif()
