# The web-service units are described once (services/<Unit>.svc) and
# generated at build time into type classes and registration blocks.
# Units register at load in this order; a unit that uses another's types
# comes after it.
set(ZELTA_SERVICE_UNITS
  WSCargas ApisulLog ApisulLogProd WS_PamCard WS_MDE WS_CEP WSNFe WSCTe WSMDFe
  WSIntegracaoRavex WSIntegracaoSafeTrace InvoiceCareServices1 U_RoterizacaoVisilogWS
  U_AverbacaoSeguroATM)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZELTA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(_svc_inputs)
set(_svc_outputs ${ZELTA_GENERATED_DIR}/services/ServiceUnits.cpp)
foreach(unit ${ZELTA_SERVICE_UNITS})
  list(APPEND _svc_inputs ${CMAKE_SOURCE_DIR}/services/${unit}.svc)
  list(APPEND _svc_outputs ${ZELTA_GENERATED_DIR}/services/${unit}.h
    ${ZELTA_GENERATED_DIR}/services/${unit}.cpp)
endforeach()
add_custom_command(OUTPUT ${_svc_outputs}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/soapgen.py ${ZELTA_GENERATED_DIR}
    ${_svc_inputs}
  DEPENDS ${_svc_inputs} ${CMAKE_SOURCE_DIR}/tools/soapgen.py
  COMMENT "Generating the web-service units"
  VERBATIM)
target_sources(zelta_module PRIVATE ${_svc_outputs})
target_include_directories(zelta_module PUBLIC ${ZELTA_GENERATED_DIR})
