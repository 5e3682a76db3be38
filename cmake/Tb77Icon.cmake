# The program's icon is one drawing, data/vantrelle.svg; every picture of it
# (the installed PNGs, the window's own icon) is rendered from it at build
# time by rsvg-convert (Debian's librsvg2-bin), so none is kept.
find_program(TB77_RSVG_CONVERT rsvg-convert)
if(NOT TB77_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: it renders the program's icon "
    "(Debian package librsvg2-bin; tools/deps.sh installs it)")
endif()
set(TB77_ICON_SVG ${PROJECT_SOURCE_DIR}/data/vantrelle.svg)

# tb77_render_icon(SIZE OUT): OUT, the icon as a SIZE x SIZE PNG (8-bit RGBA).
# A target of the calling folder must list OUT, or a file made from it.
function(tb77_render_icon size out)
  add_custom_command(OUTPUT ${out}
    COMMAND ${TB77_RSVG_CONVERT} --width ${size} --height ${size} --output ${out} ${TB77_ICON_SVG}
    DEPENDS ${TB77_ICON_SVG}
    COMMENT "Rendering the icon at ${size}x${size}" VERBATIM)
endfunction()
