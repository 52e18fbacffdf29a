// The parameter names of the server's routines, in declaration order, so a
// call in named notation (p_id => :id) reaches the embedded server's
// functions, which take their arguments by position.
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

namespace zelta::server {

struct RoutineParameters {
    const char* routine; // as in kRoutines
    std::initializer_list<const char*> parameters;
};

inline const std::array<RoutineParameters, 4>& routineParameters() {
    static const std::array<RoutineParameters, 4> table = {{
        {"ZELTA.PKG_ZELTA.SET_EMPRESA", {"P_CODIGO_EMPRESA"}},
        {"ZELTA.PKG_ZELTA.SET_PERMISSOES", {"P_NO_INSERT", "P_NO_UPDATE", "P_NO_DELETE"}},
        {"ZELTA.PKG_ERRO.MENSAGEM_ERRO", {"P_MENSAGEM"}},
        {"ZELTA_VEN.PKG_LAYOUT_ARQUIVO_EXP_REC.COPIARLAYOUTARQUIVO",
         {"P_ID_LAYOUT_ARQUIVO_EXP_REC", "P_DESCRICAO", "P_FORMATO"}},
    }};
    return table;
}

} // namespace zelta::server
