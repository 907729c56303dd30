# tavi_allow_type_info_clash(<target>...)
# GCC 12's libstdc++ for MinGW defines std::type_info::operator== in tinfo.o and, since C++23 made
# it constexpr, inline in every object that compares type_info (the control block of a
# std::make_shared object does). Where such an object keeps its inline copy out of line (in
# unoptimised builds: no build type, or Debug) and tinfo.o is pulled in for type_info::__equal,
# the two clash at link time (GCC bug 110572). Both definitions are the same function, so the
# targets with such objects of their own take the first, in those configurations only: an
# optimised build inlines the comparison and links without the option, which would otherwise
# accept any two different bodies of one function silently. Elsewhere this does nothing.
function(tavi_allow_type_info_clash)
  if(MINGW)
    foreach(target IN LISTS ARGN)
      target_link_options(${target} PRIVATE
        $<$<OR:$<CONFIG:Debug>,$<STREQUAL:$<CONFIG>,>>:-Wl,--allow-multiple-definition>)
    endforeach()
  endif()
endfunction()
