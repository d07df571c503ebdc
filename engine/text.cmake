# Locale, text rendering and scene string tables.
target_sources(skyduel_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/device/locale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render/font_chain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render/text_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render/text_rasterizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render/text_runs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/string_table.cpp
)
