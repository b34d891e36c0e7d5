# Makes the demo package and its update from the sources in demo/, with qelpack only (the steps
# `qelpack help` lists). Run by the build: cmake -DQELPACK=... -DSRC=<demo dir> -DOUT=<dir> -P
#   OUT/package/   the package for `qel run` (StreamingAssets/, Resources/, luapack.pub)
#   OUT/cdn/       the newer content for a content host, with version.json naming its list
#   OUT/keys/      the key pair the packs are signed with, made once
cmake_minimum_required(VERSION 3.25)

function(qelpack)
  execute_process(COMMAND ${QELPACK} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qelpack ${ARGN} failed (${rc}):\n${out}${err}")
  endif()
  set(QELPACK_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

set(pkg ${OUT}/package)
set(assets ${pkg}/StreamingAssets)
set(stage ${OUT}/stage)
file(REMOVE_RECURSE ${pkg} ${OUT}/cdn ${stage})
file(MAKE_DIRECTORY ${assets} ${stage}/package/d3 ${stage}/cdn/d3 ${stage}/model ${OUT}/cdn ${OUT}/keys)

if(NOT EXISTS ${OUT}/keys/demo.key OR NOT EXISTS ${OUT}/keys/demo.pub)
  qelpack(keygen --force ${OUT}/keys/demo.key ${OUT}/keys/demo.pub)
endif()

# The model's bundle: its description beside the baked data demo_bake_model writes. The package
# and the update carry the same bundle.
file(COPY_FILE ${SRC}/model/hero.bundle.json ${stage}/model/hero.bundle.json)
execute_process(COMMAND ${BAKE_MODEL} ${stage}/model RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "bake_model failed (${rc}):\n${err}")
endif()
qelpack(bundle ${stage}/model/hero.bundle.json ${stage}/package/d3/hero.ab)
file(COPY_FILE ${stage}/package/d3/hero.ab ${stage}/cdn/d3/hero.ab)

# The package: the four launch packs, the bundles under their MD5 names with the resource list,
# the package list, the built-in string table and loading screen, and the packs' public key.
foreach(pack s0 s1 u1 u3)
  qelpack(luapack --key-file ${OUT}/keys/demo.key ${SRC}/lua/${pack} ${assets}/${pack}.txt)
endforeach()
qelpack(bundle ${SRC}/content/demo.bundle.json ${stage}/package/d3/demo.ab)
qelpack(reslist ${stage}/package ${SRC}/content/paths.txt ${assets})
qelpack(pkglist --language cn ${assets})
file(COPY ${SRC}/builtin/ DESTINATION ${pkg}/Resources)
# The loading screen: its UI package and default backgrounds among the built-in assets.
qelpack(uipackage ${SRC}/loading ${pkg}/Resources/ui/gavix)
file(COPY ${SRC}/loading/backgrounds/ DESTINATION ${pkg}/Resources/ui/single/loading)
file(COPY_FILE ${OUT}/keys/demo.pub ${pkg}/luapack.pub)

# The update: a newer bundle and a new pack under a newer resource list, and the version file
# the game reads first.
qelpack(luapack --key-file ${OUT}/keys/demo.key ${SRC}/update/lua/u9 ${stage}/cdn/u9.txt)
qelpack(bundle ${SRC}/update/content/demo.bundle.json ${stage}/cdn/d3/demo.ab)
qelpack(reslist ${stage}/cdn ${SRC}/update/paths.txt ${OUT}/cdn)
if(NOT QELPACK_OUTPUT MATCHES "list md5 ([0-9a-f]+) size ([0-9]+)")
  message(FATAL_ERROR "qelpack reslist did not name its list:\n${QELPACK_OUTPUT}")
endif()
file(WRITE ${OUT}/cdn/version.json "{\"listMd5\": \"${CMAKE_MATCH_1}\", \"listSize\": ${CMAKE_MATCH_2}}\n")
file(REMOVE_RECURSE ${stage})
