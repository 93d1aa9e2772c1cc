<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TfrmProgrServ</name>
    <message>
        <source>a escolha de companhias mudou</source>
        <translation>the company choice changed</translation>
    </message>
    <message>
        <source>as companhias escolhidas mudaram</source>
        <translation>the companies picked changed</translation>
    </message>
    <message>
        <source>a situação Pendente foi desmarcada</source>
        <translation>the situation Pending was unticked</translation>
    </message>
    <message>
        <source>a situação Cancelado foi desmarcada</source>
        <translation>the situation Cancelled was unticked</translation>
    </message>
    <message>
        <source>a situação Mapa Gerado foi desmarcada</source>
        <translation>the situation Map generated was unticked</translation>
    </message>
    <message>
        <source>o período mudou</source>
        <translation>the period changed</translation>
    </message>
    <message>
        <source>a filial mudou</source>
        <translation>the branch changed</translation>
    </message>
    <message>
        <source>companhia</source>
        <translation>company</translation>
    </message>
    <message>
        <source>companhias</source>
        <translation>companies</translation>
    </message>
    <message>
        <source>programação</source>
        <translation>schedule</translation>
    </message>
    <message>
        <source>programações</source>
        <translation>schedules</translation>
    </message>
</context>
<context>
    <name>kdr::BusyOverlay</name>
    <message>
        <source>Aguarde, processando</source>
        <translation>Please wait, working</translation>
    </message>
    <message>
        <source>Aguarde...</source>
        <translation>Please wait...</translation>
    </message>
</context>
<context>
    <name>kdr::DialogInteraction</name>
    <message>
        <source>Erro</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Mensagem de erro</source>
        <translation>Error message</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Arquivo salvo</source>
        <translation>File saved</translation>
    </message>
    <message>
        <source>O arquivo %1 foi salvo na pasta:</source>
        <translation>The file %1 was saved in the folder:</translation>
    </message>
    <message>
        <source>Abrir a pasta</source>
        <translation>Open the folder</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>kdr::Dispatch</name>
    <message>
        <source>Erro inesperado.</source>
        <translation>Unexpected error.</translation>
    </message>
</context>
<context>
    <name>kdr::Host</name>
    <message>
        <source>Nenhum módulo carregado gera relatórios sem janela. Verifique a lista de módulos em [modules].</source>
        <translation>No loaded module runs reports without a window. Check the list of modules in [modules].</translation>
    </message>
    <message>
        <source>%1 (já em execução)</source>
        <translation>%1 (already running)</translation>
    </message>
    <message>
        <source>%1:%2 (local)</source>
        <translation>%1:%2 (local)</translation>
    </message>
    <message>
        <source>%1 (indisponível)</source>
        <translation>%1 (unavailable)</translation>
    </message>
    <message>
        <source>A tela %1, pedida em --open, não é oferecida por nenhum módulo carregado. Telas disponíveis: %2.</source>
        <translation>The screen %1, asked for by --open, is offered by no loaded module. Screens available: %2.</translation>
    </message>
    <message>
        <source>nenhuma</source>
        <translation>none</translation>
    </message>
</context>
<context>
    <name>kdr::HostWindow</name>
    <message>
        <source>KDR — Sistema de Programação de Serviços</source>
        <translation>KDR — Services Scheduling System</translation>
    </message>
    <message>
        <source>&amp;Telas</source>
        <translation>&amp;Screens</translation>
    </message>
    <message>
        <source>Sai&amp;r</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Filial: %1</source>
        <translation>Branch: %1</translation>
    </message>
    <message>
        <source>Servidor: %1</source>
        <translation>Server: %1</translation>
    </message>
</context>
<context>
    <name>kdr::LookupDialog</name>
    <message>
        <source>Digite para filtrar</source>
        <translation>Type to filter</translation>
    </message>
    <message>
        <source>Filtro da lista</source>
        <translation>List filter</translation>
    </message>
    <message>
        <source>Lista para escolher</source>
        <translation>List to choose from</translation>
    </message>
    <message>
        <source>Enter ou duplo clique escolhe a linha atual</source>
        <translation>Enter or a double click chooses the current row</translation>
    </message>
</context>
<context>
    <name>kdr::PackageLoader</name>
    <message>
        <source>inicialização</source>
        <translation>initialisation</translation>
    </message>
    <message>
        <source>execução</source>
        <translation>running</translation>
    </message>
    <message>
        <source>finalização</source>
        <translation>finalisation</translation>
    </message>
    <message>
        <source>Falha na etapa de %1 do módulo %2 (%3): %4</source>
        <translation>The %1 stage of module %2 (%3) failed: %4</translation>
    </message>
    <message>
        <source>o módulo está na etapa de %1, fora de ordem para esta. Reinicie o sistema; se o erro continuar, informe o suporte.</source>
        <translation>the module is at the %1 stage, out of order for this one. Restart the system; if the error goes on, tell support.</translation>
    </message>
    <message>
        <source>o módulo não está marcado como pacote de execução (runtimeOnly) e não pode ser usado pelo sistema. Use a versão de execução do módulo.</source>
        <translation>the module is not marked as a runtime package (runtimeOnly) and cannot be used by the system. Use the runtime version of the module.</translation>
    </message>
    <message>
        <source>o módulo não diz para que versão do framework foi feito (campo &quot;framework&quot; das informações de pacote), e este sistema tem a versão %1. Use uma versão do módulo feita para a versão %2 do framework.</source>
        <translation>the module does not say which framework version it was made for (the &quot;framework&quot; field of its package information), and this system has version %1. Use a version of the module made for framework version %2.</translation>
    </message>
    <message>
        <source>o módulo foi feito para a versão %1 do framework, e este sistema tem a versão %2, que não é compatível com ela. Use uma versão do módulo feita para a versão %3 do framework.</source>
        <translation>the module was made for framework version %1, and this system has version %2, which is not compatible with it. Use a version of the module made for framework version %3.</translation>
    </message>
    <message>
        <source>o módulo requer pacotes que este sistema não oferece: %1. Atualize o sistema ou use uma versão do módulo feita para ele.</source>
        <translation>the module requires packages this system does not offer: %1. Update the system or use a version of the module made for it.</translation>
    </message>
    <message>
        <source>a biblioteca não pôde ser carregada (%1). Verifique se o módulo foi compilado para esta versão do sistema e se as bibliotecas de que ele depende estão instaladas.</source>
        <translation>the library could not be loaded (%1). Check that the module was built for this version of the system and that the libraries it depends on are installed.</translation>
    </message>
    <message>
        <source>o módulo não exporta a rotina %1. Verifique se o arquivo é um módulo do sistema compilado com a versão atual.</source>
        <translation>the module does not export the routine %1. Check that the file is a module of the system built with the current version.</translation>
    </message>
    <message>
        <source>erro inesperado na rotina %1 do módulo. Informe o suporte.</source>
        <translation>unexpected error in the module&apos;s routine %1. Tell support.</translation>
    </message>
    <message>
        <source>a biblioteca não pôde ser descarregada (%1). Feche o sistema e abra-o de novo.</source>
        <translation>the library could not be unloaded (%1). Close the system and open it again.</translation>
    </message>
    <message>
        <source>carga</source>
        <translation>loading</translation>
    </message>
    <message>
        <source>descarga</source>
        <translation>unloading</translation>
    </message>
</context>
<context>
    <name>kdr::PickListDialog</name>
    <message>
        <source>Digite para filtrar</source>
        <translation>Type to filter</translation>
    </message>
    <message>
        <source>Filtro da lista</source>
        <translation>List filter</translation>
    </message>
    <message>
        <source>Lista para marcar</source>
        <translation>List to mark</translation>
    </message>
    <message>
        <source>Espaço marca ou desmarca a linha atual</source>
        <translation>Space marks or unmarks the current row</translation>
    </message>
    <message>
        <source>Marcar todos</source>
        <translation>Mark all</translation>
    </message>
    <message>
        <source>Marca as linhas mostradas (Ctrl+A)</source>
        <translation>Marks the rows shown (Ctrl+A)</translation>
    </message>
    <message>
        <source>Desmarcar todos</source>
        <translation>Unmark all</translation>
    </message>
    <message>
        <source>Desmarca as linhas mostradas (Ctrl+Shift+A)</source>
        <translation>Unmarks the rows shown (Ctrl+Shift+A)</translation>
    </message>
    <message>
        <source>Quantidade marcada</source>
        <translation>Number marked</translation>
    </message>
    <message>
        <source>%1 de %2 marcados</source>
        <translation>%1 of %2 marked</translation>
    </message>
    <message>
        <source>&amp;Somente marcados</source>
        <translation>Only &amp;marked</translation>
    </message>
    <message>
        <source>Somente marcados</source>
        <translation>Only marked</translation>
    </message>
    <message>
        <source>Mostra só as linhas marcadas (Alt+S)</source>
        <translation>Shows only the marked rows (Alt+M)</translation>
    </message>
    <message>
        <source>Clique no título de uma coluna para ordenar por ela</source>
        <translation>Click a column&apos;s head to sort by it</translation>
    </message>
</context>
<context>
    <name>kdr::PickSummary</name>
    <message>
        <source>escolhida</source>
        <translation>picked</translation>
    </message>
    <message>
        <source>escolhidas</source>
        <translation>picked</translation>
    </message>
    <message>
        <source>escolhido</source>
        <translation>picked</translation>
    </message>
    <message>
        <source>escolhidos</source>
        <translation>picked</translation>
    </message>
    <message>
        <source> e mais %1</source>
        <translation> and %1 more</translation>
    </message>
    <message>
        <source>A escolha de %1 foi desfeita porque %2. Escolha de novo pelo botão ao lado de Lista.</source>
        <translation>The pick of %1 was undone because %2. Pick again with the button beside List.</translation>
    </message>
    <message>
        <source>As escolhas de %1 e de %2 foram desfeitas porque %3. Escolha de novo pelos botões ao lado de Lista.</source>
        <translation>The picks of %1 and of %2 were undone because %3. Pick again with the buttons beside List.</translation>
    </message>
</context>
<context>
    <name>kdr::ReportFiles</name>
    <message>
        <source>Salvar relatório em PDF</source>
        <translation>Save report as PDF</translation>
    </message>
    <message>
        <source>Documentos PDF (*.pdf)</source>
        <translation>PDF documents (*.pdf)</translation>
    </message>
    <message>
        <source>Salvar dados em CSV</source>
        <translation>Save data as CSV</translation>
    </message>
    <message>
        <source>Salvar relatório em planilha (XLSX)</source>
        <translation>Save report as spreadsheet (XLSX)</translation>
    </message>
    <message>
        <source>Planilhas (*.xlsx)</source>
        <translation>Spreadsheets (*.xlsx)</translation>
    </message>
    <message>
        <source>Arquivos CSV (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
</context>
<context>
    <name>kdr::ReportLayout</name>
    <message>
        <source>1 registro</source>
        <translation>1 record</translation>
    </message>
    <message>
        <source>%1 registros</source>
        <translation>%1 records</translation>
    </message>
    <message>
        <source>Total geral</source>
        <translation>Grand total</translation>
    </message>
    <message>
        <source>Nenhum registro encontrado para os filtros informados.</source>
        <translation>No records found for the filters given.</translation>
    </message>
    <message>
        <source> (continuação)</source>
        <translation> (continued)</translation>
    </message>
    <message>
        <source>Emitido em %1</source>
        <translation>Printed on %1</translation>
    </message>
    <message>
        <source>Página %1 de %2</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>Os dados do relatório %1 mudaram enquanto ele era gerado, e as páginas já não correspondem a eles. Gere o relatório novamente.</source>
        <translation>The data of report %1 changed while it was being made, and the pages no longer match them. Run the report again.</translation>
    </message>
    <message>
        <source>Filtro não aplicado</source>
        <translation>Filter not applied</translation>
    </message>
    <message>
        <source>Filtros não aplicados</source>
        <translation>Filters not applied</translation>
    </message>
    <message>
        <source>Total </source>
        <translation>Total </translation>
    </message>
</context>
<context>
    <name>kdr::ReportOutput</name>
    <message>
        <source>Não foi possível gravar o arquivo %1 %2: %3. Verifique se a pasta existe, se há espaço em disco e permissão de escrita, e se o arquivo não está aberto em outro programa.</source>
        <translation>The %1 file %2 could not be written: %3. Check that the folder exists, that there is disk space and write permission, and that the file is not open in another program.</translation>
    </message>
    <message>
        <source>não há espaço no disco</source>
        <translation>there is no space left on the disk</translation>
    </message>
    <message>
        <source>Não foi possível iniciar a página %1 do relatório. Verifique o destino da impressão e repita.</source>
        <translation>Page %1 of the report could not be started. Check the print destination and try again.</translation>
    </message>
    <message>
        <source>o gerador de PDF não iniciou</source>
        <translation>the PDF writer did not start</translation>
    </message>
    <message>
        <source>Não foi possível iniciar a página %1 do relatório. Verifique o destino e repita.</source>
        <translation>Page %1 of the report could not be started. Check the destination and try again.</translation>
    </message>
    <message>
        <source>Nenhuma impressora foi escolhida. Escolha uma impressora e repita.</source>
        <translation>No printer was chosen. Choose a printer and try again.</translation>
    </message>
    <message>
        <source>Não foi possível iniciar a impressão do relatório %1. Verifique se a impressora está ligada e disponível e repita.</source>
        <translation>Printing report %1 could not be started. Check that the printer is on and available and try again.</translation>
    </message>
</context>
<context>
    <name>kdr::ReportPreviewDialog</name>
    <message>
        <source>◀ Anterior</source>
        <translation>◀ Previous</translation>
    </message>
    <message>
        <source>Próxima ▶</source>
        <translation>Next ▶</translation>
    </message>
    <message>
        <source>Imprimir...</source>
        <translation>Print...</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Página %1 de %2</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>Imprimir relatório</source>
        <translation>Print report</translation>
    </message>
    <message>
        <source>%1: página %2 de %3...</source>
        <translation>%1: page %2 of %3...</translation>
    </message>
    <message>
        <source>« Primeira</source>
        <translation>« First</translation>
    </message>
    <message>
        <source>Primeira página (Home)</source>
        <translation>First page (Home)</translation>
    </message>
    <message>
        <source>Página anterior (PageUp)</source>
        <translation>Previous page (PageUp)</translation>
    </message>
    <message>
        <source>&amp;Página</source>
        <translation>&amp;Page</translation>
    </message>
    <message>
        <source>Página</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>Digite a página e tecle Enter (Ctrl+G)</source>
        <translation>Type the page and press Enter (Ctrl+G)</translation>
    </message>
    <message>
        <source>Próxima página (PageDown)</source>
        <translation>Next page (PageDown)</translation>
    </message>
    <message>
        <source>Última »</source>
        <translation>Last »</translation>
    </message>
    <message>
        <source>Última página (End)</source>
        <translation>Last page (End)</translation>
    </message>
    <message>
        <source>Diminuir (Ctrl+-)</source>
        <translation>Smaller (Ctrl+-)</translation>
    </message>
    <message>
        <source>Aumentar (Ctrl++)</source>
        <translation>Larger (Ctrl++)</translation>
    </message>
    <message>
        <source>&amp;Largura</source>
        <translation>Fit &amp;width</translation>
    </message>
    <message>
        <source>Ajustar à largura (Ctrl+0)</source>
        <translation>Fit to the width (Ctrl+0)</translation>
    </message>
    <message>
        <source>Página &amp;inteira</source>
        <translation>W&amp;hole page</translation>
    </message>
    <message>
        <source>Mostrar a página inteira</source>
        <translation>Show the whole page</translation>
    </message>
    <message>
        <source>Salvar %1...</source>
        <translation>Save %1...</translation>
    </message>
    <message>
        <source>Imprimir o relatório (Ctrl+P)</source>
        <translation>Print the report (Ctrl+P)</translation>
    </message>
    <message>
        <source>Fechar a visualização (Esc)</source>
        <translation>Close the preview (Esc)</translation>
    </message>
    <message>
        <source>Página do relatório</source>
        <translation>Report page</translation>
    </message>
    <message>
        <source>de %1</source>
        <translation>of %1</translation>
    </message>
    <message>
        <source>Gravando o %1</source>
        <translation>Writing the %1</translation>
    </message>
    <message>
        <source>Imprimindo</source>
        <translation>Printing</translation>
    </message>
</context>
<context>
    <name>kdr::ReportSummary</name>
    <message>
        <source>%1 linha</source>
        <translation>%1 row</translation>
    </message>
    <message>
        <source>%1 linhas</source>
        <translation>%1 rows</translation>
    </message>
    <message>
        <source>%1 página</source>
        <translation>%1 page</translation>
    </message>
    <message>
        <source>%1 páginas</source>
        <translation>%1 pages</translation>
    </message>
    <message>
        <source>Salvo em %1</source>
        <translation>Saved in %1</translation>
    </message>
</context>
<context>
    <name>kdr::ReportXlsx</name>
    <message>
        <source>Não foi possível gravar o arquivo XLSX %1: %2. Verifique se a pasta existe, se há espaço em disco e permissão de escrita, e se o arquivo não está aberto em outro programa.</source>
        <translation>The XLSX file %1 could not be written: %2. Check that the folder exists, that there is disk space and write permission, and that the file is not open in another program.</translation>
    </message>
    <message>
        <source>não há espaço no disco</source>
        <translation>there is no space left on the disk</translation>
    </message>
    <message>
        <source>o arquivo ficou incompleto</source>
        <translation>the file was left incomplete</translation>
    </message>
    <message>
        <source>o índice do arquivo ficou incompleto</source>
        <translation>the file&apos;s index was left incomplete</translation>
    </message>
    <message>
        <source>a parte %1 ficou incompleta</source>
        <translation>its part %1 was left incomplete</translation>
    </message>
    <message>
        <source>o gerador de planilhas não iniciou</source>
        <translation>the spreadsheet writer did not start</translation>
    </message>
    <message>
        <source>Filtros e totais</source>
        <translation>Filters and totals</translation>
    </message>
    <message>
        <source>%1; verifique se há espaço em disco também na pasta temporária %2</source>
        <translation>%1; check that there is disk space in the temporary folder %2 too</translation>
    </message>
    <message>
        <source>Dados</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Dados (%1)</source>
        <translation>Data (%1)</translation>
    </message>
    <message>
        <source>a planilha de dados não pôde ser criada</source>
        <translation>the data sheet could not be made</translation>
    </message>
    <message>
        <source>Emitido em</source>
        <translation>Printed on</translation>
    </message>
    <message>
        <source>Filtros</source>
        <translation>Filters</translation>
    </message>
    <message>
        <source>Totais</source>
        <translation>Totals</translation>
    </message>
    <message>
        <source>Registros</source>
        <translation>Records</translation>
    </message>
</context>
<context>
    <name>kdr::RpcClient</name>
    <message>
        <source>Não foi possível conectar ao servidor de aplicação em %1 (%2). Verifique se o servidor está em execução e o endereço nas configurações.</source>
        <translation>Could not connect to the application server at %1 (%2). Check that the server is running and the address in the settings.</translation>
    </message>
    <message>
        <source>Não é possível chamar %1 no servidor de aplicação em %2: nenhum objeto de servidor foi aberto nesta conexão. Abra-o antes de chamar seus métodos.</source>
        <translation>%1 cannot be called on the application server at %2: no server object was opened on this connection. Open it before calling its methods.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 respondeu a %2 sem o resultado esperado. A conexão foi encerrada; verifique se as versões do servidor e do sistema são compatíveis.</source>
        <translation>The application server at %1 answered %2 without the expected result. The connection was closed; check that the versions of the server and the system match.</translation>
    </message>
    <message>
        <source>Não há conexão com o servidor de aplicação em %1 para %2. Conecte-se novamente e tente outra vez.</source>
        <translation>There is no connection to the application server at %1 for %2. Connect again and try once more.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 recusou %2 (código %3).</source>
        <translation>The application server at %1 refused %2 (code %3).</translation>
    </message>
    <message>
        <source>A conexão com o servidor de aplicação em %1 foi perdida durante %2 (%3). Verifique se o servidor está em execução e tente novamente.</source>
        <translation>The connection to the application server at %1 was lost during %2 (%3). Check that the server is running and try again.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 não respondeu a %2 em %3 s. A conexão foi encerrada; verifique se o servidor está em execução e tente novamente.</source>
        <translation>The application server at %1 did not answer %2 within %3 s. The connection was closed; check that the server is running and try again.</translation>
    </message>
    <message>
        <source>O servidor em %1 enviou uma resposta ilegível a %2. A conexão foi encerrada; verifique se o endereço é o do servidor de aplicação.</source>
        <translation>The server at %1 sent an unreadable answer to %2. The connection was closed; check that the address is the application server&apos;s.</translation>
    </message>
    <message>
        <source>O certificado deste computador foi revogado: o servidor de aplicação recusou a conexão. Peça ao administrador do site um certificado novo para este computador.</source>
        <translation>This computer&apos;s certificate has been revoked: the application server refused the connection. Ask the site&apos;s administrator for a new certificate for this computer.</translation>
    </message>
    <message>
        <source>O certificado deste computador venceu: o servidor de aplicação recusou a conexão. Peça ao administrador do site um certificado novo para este computador.</source>
        <translation>This computer&apos;s certificate has expired: the application server refused the connection. Ask the site&apos;s administrator for a new certificate for this computer.</translation>
    </message>
    <message>
        <source>O certificado deste computador ainda não vale: o servidor de aplicação recusou a conexão. Confira o relógio deste computador.</source>
        <translation>This computer&apos;s certificate is not valid yet: the application server refused the connection. Check this computer&apos;s clock.</translation>
    </message>
    <message>
        <source>O certificado deste computador não foi emitido pela autoridade certificadora do site: o servidor de aplicação recusou a conexão. Peça ao administrador do site um certificado para este computador.</source>
        <translation>This computer&apos;s certificate was not issued by the site&apos;s certificate authority: the application server refused the connection. Ask the site&apos;s administrator for a certificate for this computer.</translation>
    </message>
    <message>
        <source>O servidor de aplicação só atende computadores com certificado do site, e este não tem um. Informe server/certificateFile e server/keyFile nas configurações.</source>
        <translation>The application server only serves computers with a certificate from the site, and this one has none. Set server/certificateFile and server/keyFile in the settings.</translation>
    </message>
</context>
<context>
    <name>kdr::SelectionText</name>
    <message>
        <source>%1: %2 e mais %3</source>
        <translation>%1: %2 and %3 more</translation>
    </message>
</context>
<context>
    <name>kdr::Services</name>
    <message>
        <source>O servidor de aplicação devolveu uma resposta em formato desconhecido. Verifique se o servidor é da mesma versão do sistema.</source>
        <translation>The application server sent an answer in an unknown format. Check that the server is of the same version as the system.</translation>
    </message>
    <message>
        <source>O servidor de aplicação informou um erro: %1</source>
        <translation>The application server reported an error: %1</translation>
    </message>
    <message>
        <source>Não há registros para escolher.</source>
        <translation>There are no records to choose from.</translation>
    </message>
</context>
<context>
    <name>kdr::TDateBox</name>
    <message>
        <source>Calendário (Alt+Seta para baixo)</source>
        <translation>Calendar (Alt+Down arrow)</translation>
    </message>
    <message>
        <source>Calendário</source>
        <translation>Calendar</translation>
    </message>
</context>
<context>
    <name>kdr::TDialectQuery</name>
    <message>
        <source>Erro ao consultar o banco de dados (%1): %2. Verifique se o banco de dados está acessível e tente de novo.</source>
        <translation>Error querying the database (%1): %2. Check that the database can be reached and try again.</translation>
    </message>
</context>
<context>
    <name>kdr::TLookupButton</name>
    <message>
        <source>Não há registros para escolher.</source>
        <translation>There are no records to choose from.</translation>
    </message>
</context>
<context>
    <name>kdr::TReportDialog</name>
    <message>
        <source>Lendo o relatório %1...</source>
        <translation>Reading report %1...</translation>
    </message>
    <message>
        <source>Lendo o relatório %1: %2 linhas...</source>
        <translation>Reading report %1: %2 rows...</translation>
    </message>
    <message>
        <source>Imprimir relatório</source>
        <translation>Print report</translation>
    </message>
    <message>
        <source>%n escolhido</source>
        <translation>%n chosen</translation>
    </message>
    <message>
        <source>%n escolhidos</source>
        <translation>%n chosen</translation>
    </message>
</context>
<context>
    <name>kdr::TSharedDb</name>
    <message>
        <source>O banco de dados compartilhado não está aberto. Verifique as configurações do banco de dados.</source>
        <translation>The shared database is not open. Check the database settings.</translation>
    </message>
</context>
</TS>
