# Included by CTest after the test lists of ko_uiqt_tests were discovered:
# adds the label qt to each, beside unit, e2e or slow.
foreach(kind unit e2e slow)
  foreach(test IN LISTS ko_uiqt_tests_${kind})
    set_tests_properties("${test}" PROPERTIES LABELS "${kind};qt")
  endforeach()
endforeach()
