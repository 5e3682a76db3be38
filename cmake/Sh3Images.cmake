# SH-3 test programs are kept as source and cross-built into raw big-endian
# images at build time.  add_sh3_image(NAME SOURCES a.s b.c ... [LDSCRIPT f.ld]
# [FPU]) makes ${CMAKE_CURRENT_BINARY_DIR}/NAME.bin and a target sh3img_NAME.
find_program(SH3_AS sh4-linux-gnu-as REQUIRED)
find_program(SH3_GCC sh4-linux-gnu-gcc REQUIRED)
find_program(SH3_LD sh4-linux-gnu-ld REQUIRED)
find_program(SH3_OBJCOPY sh4-linux-gnu-objcopy REQUIRED)
set(SH3_DEFAULT_LDSCRIPT ${CMAKE_CURRENT_LIST_DIR}/sh3-rom.ld)
set(SH3_DIVHELPERS ${CMAKE_CURRENT_LIST_DIR}/sh3-divhelpers.s)

function(add_sh3_image name)
  cmake_parse_arguments(A "FPU" "LDSCRIPT" "SOURCES" ${ARGN})
  if(NOT A_LDSCRIPT)
    set(A_LDSCRIPT ${SH3_DEFAULT_LDSCRIPT})
  endif()
  set(isa sh3)
  # A warning of the assembler (the C sources' output too) stops the build:
  # the build prints none.
  set(cflags -mb -m4-nofpu -O2 -ffreestanding -nostdlib -fno-pic -fno-builtin -mdiv=call-div1 -Wa,--fatal-warnings)
  if(A_FPU)
    set(isa sh4)
    set(cflags -mb -m4 -O2 -ffreestanding -nostdlib -fno-pic -fno-builtin -mdiv=call-div1 -Wa,--fatal-warnings)
  endif()
  set(objs)
  set(has_c FALSE)
  foreach(src ${A_SOURCES})
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(base ${src} NAME)
    set(obj ${CMAKE_CURRENT_BINARY_DIR}/sh3obj_${name}/${base}.o)
    if(src MATCHES "\\.c$")
      set(has_c TRUE)
      add_custom_command(OUTPUT ${obj}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/sh3obj_${name}
        COMMAND ${SH3_GCC} ${cflags} -I${CMAKE_CURRENT_SOURCE_DIR} -c ${abs} -o ${obj}
        DEPENDS ${abs} IMPLICIT_DEPENDS C ${abs} VERBATIM)
    else()
      add_custom_command(OUTPUT ${obj}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/sh3obj_${name}
        COMMAND ${SH3_AS} --big --isa=${isa} --fatal-warnings -I${CMAKE_CURRENT_SOURCE_DIR} ${abs} -o ${obj}
        DEPENDS ${abs} VERBATIM)
    endif()
    list(APPEND objs ${obj})
  endforeach()
  if(has_c)
    set(divobj ${CMAKE_CURRENT_BINARY_DIR}/sh3obj_${name}/divhelpers.o)
    add_custom_command(OUTPUT ${divobj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/sh3obj_${name}
      COMMAND ${SH3_AS} --big --isa=sh3 --fatal-warnings ${SH3_DIVHELPERS} -o ${divobj}
      DEPENDS ${SH3_DIVHELPERS} VERBATIM)
    list(APPEND objs ${divobj})
  endif()
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
  add_custom_command(OUTPUT ${bin}
    COMMAND ${SH3_LD} -m shlelf_linux --oformat elf32-shbig-linux -T ${A_LDSCRIPT} ${objs} -o ${elf}
    COMMAND ${SH3_OBJCOPY} -O binary ${elf} ${bin}
    DEPENDS ${objs} ${A_LDSCRIPT} VERBATIM)
  add_custom_target(sh3img_${name} ALL DEPENDS ${bin})
endfunction()
