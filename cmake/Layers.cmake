# The game's layers from the bottom up. A folder of src/ may include only itself and the folders
# before it in this list; the program that wires them (src/program) sits above them all.
# The same order holds for tests/: a layer's tests include nothing above that layer.
# cmake/CheckLayers.cmake holds the sources to it (the "layers" test).
set(SKARVEL_LAYERS
  platform base restable app engine assets input media render
  ui world vehicle script race screens editor program)

# The libraries of every layer below the program, the highest first: what the program's library
# and the benchmarks that are no whole game link.
set(SKARVEL_LIBRARIES_BELOW_PROGRAM)
foreach(layer IN LISTS SKARVEL_LAYERS)
  if(NOT layer STREQUAL "program")
    list(PREPEND SKARVEL_LIBRARIES_BELOW_PROGRAM skarvel_${layer})
  endif()
endforeach()

# Folders beside the chain, with the layers each may include. The launcher is a program of its
# own on the disc; it uses the platform and base library only.
set(SKARVEL_LAYER_INCLUDES_launcher platform base launcher)

# Classes of a higher layer that a lower one may name in a forward declaration, as <layer>:<class>:
# handles it only stores and hands back, never uses (the asset manager keeps the media layer's
# sounds and music and the script layer's cache for their owners; the taunts keep the cars they
# were told about). Any other such declaration is a way up that the layer check refuses.
set(SKARVEL_LAYER_HANDLES assets:CSound assets:CMusic assets:CScriptCache media:CCarObject)
