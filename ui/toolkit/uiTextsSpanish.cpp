// The Spanish UI texts by id (1-894), UTF-8. The user-agent strings other than
// the two of the device, and the names of the root certificates, stay as they
// are. Constant data, read from any thread.
#include "ui/toolkit/uiTexts.h"

namespace {

// Indexed by text id; null where the table has no text.
const char* const kTexts[895] = {
    nullptr,  // 0
    "OK",  // 1
    "Seleccionar",  // 2
    "APLICAR",  // 3
    "Cancelar",  // 4
    "Cerrar",  // 5
    "Cerrar ventana",  // 6
    "Más",  // 7
    "Opción",  // 8
    "Editar",  // 9
    "IR",  // 10
    "Elegir",  // 11
    "Quitar",  // 12
    "Sí",  // 13
    "No",  // 14
    "Ver",  // 15
    "Reproducir",  // 16
    "Guardar",  // 17
    "Prop.",  // 18
    "Marcar",  // 19
    "Copiar",  // 20
    "Pausa",  // 21
    "Reanudar",  // 22
    "Sobrescribir",  // 23
    "Fijar",  // 24
    "Suscribir",  // 25
    "abc",  // 26
    "ABC",  // 27
    "Núm",  // 28
    "Emoticono",  // 29
    "Abc",  // 30
    "Símbolo",  // 31
    "NIP",  // 32
    "CAD",  // 33
    "Ver todo",  // 34
    "Conectar",  // 35
    "Ir a",  // 36
    "Marcadores",  // 37
    "Pantalla",  // 38
    "Búsqueda en la página",  // 39
    "Herramientas",  // 40
    "Ir a URL",  // 41
    "Recargar",  // 42
    "Adelante",  // 43
    "Atrás",  // 44
    "Añadir\nFavorito",  // 45
    "Editar marcador",  // 46
    "Ver todo",  // 47
    "Diseño de página",  // 48
    "Acercar y alejar",  // 49
    "Mapa de página",  // 50
    "Guardar elemento",  // 51
    "Búsqueda web",  // 52
    "Buscar en la página",  // 53
    "Noticias",  // 54
    "Enviar URL",  // 55
    "Info. de página",  // 56
    "Configuración",  // 57
    "Ayuda",  // 58
    "Ir a",  // 59
    "Ir a URL",  // 60
    "Inicio",  // 61
    "Recargar",  // 62
    "Adelante",  // 63
    "Atrás",  // 64
    "RSS",  // 65
    "Vista de pantalla completa",  // 66
    "Vista de pantalla normal",  // 67
    "Vista en columna desactivada",  // 68
    "Vista en columna activada",  // 69
    "Ampliar",  // 70
    "Historial",  // 71
    "Marcadores",  // 72
    "Añadir nuevo",  // 73
    "Ver todo",  // 74
    "Pantalla",  // 75
    "Diseño de página",  // 76
    "Ampliar",  // 77
    "Minimapa",  // 78
    "Configuración",  // 79
    "Borrar cookies",  // 80
    "Borrar caché",  // 81
    "Pantalla completa",  // 82
    "Salir",  // 83
    "Girar",  // 84
    "Descargar",  // 85
    "Recorte",  // 86
    "Abrir enlace en ventana nueva",  // 87
    "Copiar URL del enlace",  // 88
    "Guardar imagen",  // 89
    "Modo de selección de texto",  // 90
    "Modo de desplazamiento",  // 91
    "Recorte",  // 92
    "Copiar",  // 93
    "Cortar",  // 94
    "Pegar",  // 95
    "Proxy de la pasarela de mensajería",  // 96
    "Proxy de MRL",  // 97
    "Modo normal",  // 98
    "Modo optimizado",  // 99
    "Pantalla",  // 100
    "Reflujo (OSR)",  // 101
    "Solo texto",  // 102
    "USUARIO",  // 103
    "CONTRASEÑA",  // 104
    "Lista de imágenes",  // 105
    "Acercar y alejar",  // 106
    "Restablecer",  // 107
    "Guardar",  // 108
    "Guardar como",  // 109
    "Propiedades",  // 110
    "Ver todo",  // 111
    "Comprobar",  // 112
    "Actualizar",  // 113
    "Eliminar",  // 114
    "Detener",  // 115
    "Buscar",  // 116
    "Noticias",  // 117
    "URL de fuentes",  // 118
    "Nombre de carpeta",  // 119
    "Añadir fuente RSS",  // 120
    "Editar fuente",  // 121
    "Fuentes",  // 122
    "La lista de fuentes RSS está llena.",  // 123
    "Seleccionar fuente",  // 124
    "Actualizando...",  // 125
    "Cargando...",  // 126
    "Filtro",  // 127
    "Todo",  // 128
    "Solo leídos",  // 129
    "Solo no leídos",  // 130
    "Ordenar por título",  // 131
    "Ordenar por hora",  // 132
    "Orden ascendente",  // 133
    "Orden descendente",  // 134
    "Lector RSS",  // 135
    "Configuración de fuentes",  // 136
    "Actualizar",  // 137
    "Actualizar todo",  // 138
    "Editar",  // 139
    "Mover",  // 140
    "Eliminar",  // 141
    "Eliminar todo",  // 142
    "No hay elementos.",  // 143
    "Leer artículo completo",  // 144
    "Seleccionar fuente RSS",  // 145
    "Prueba",  // 146
    "Prueba de CheckBoxEx",  // 147
    "Prueba de ComboBoxEx",  // 148
    "Prueba de TextField",  // 149
    "Prueba de MessageBox",  // 150
    "Casilla 1",  // 151
    "Casilla 2",  // 152
    "Vídeo",  // 153
    "Imágenes",  // 154
    "Mis descargas",  // 155
    "Sin memoria",  // 156
    "Descargar",  // 157
    "Guardar",  // 158
    "Inicializar",  // 159
    "Título",  // 160
    "Dirección URL",  // 161
    "Carpeta",  // 162
    "Nombre",  // 163
    "Predeterminado",  // 164
    "Añadir carpeta",  // 165
    "Añadir elemento",  // 166
    "Editar elemento",  // 167
    "Editar carpeta",  // 168
    "Editar",  // 169
    "Eliminar",  // 170
    "Buscar",  // 171
    "Símbolo",  // 172
    "Descargar",  // 173
    "Esperando...",  // 174
    "¿Quiere descargarlo?",  // 175
    "¿Quiere ver la vista previa?",  // 176
    "Descargando archivo...",  // 177
    "Error HTTP: 404 No encontrado",  // 178
    "¡No se pudo guardar!",  // 179
    "¡Formato no admitido!\nNo se puede descargar.",  // 180
    "No hay memoria suficiente para la descarga.",  // 181
    "El contenido es demasiado grande para descargarlo.",  // 182
    "Error de escritura del archivo.\nNo se puede descargar.",  // 183
    "Error del contenido.\nNo se puede descargar.",  // 184
    "Se superó el número máximo de archivos.\nNo se puede descargar.",  // 185
    "Se canceló esta descarga. ¿Quiere crear un archivo nuevo o  añadir al archivo?",  // 186
    "Vista previa",  // 187
    "Reproducir",  // 188
    "Tipo de archivo no admitido.",  // 189
    "¡Descarga completada!",  // 190
    "¡Tarjeta de direcciones!\nVista previa no admitida.",  // 191
    "¡Formato no admitido!",  // 192
    "Añadir",  // 193
    "Nuevo",  // 194
    "Error de red",  // 195
    "¡¡Solicitud incorrecta!!",  // 196
    "¡¡No autorizado!!",  // 197
    "¡¡Prohibido!!",  // 198
    "¡¡Contenido no encontrado!!",  // 199
    "¡¡No aceptable!!",  // 200
    "¡¡Tiempo de espera de la solicitud agotado!!",  // 201
    "¡¡URI de la solicitud demasiado largo!!",  // 202
    "¡¡Error interno del servidor!!",  // 203
    "¡¡No implementado!!",  // 204
    "¡¡Pasarela incorrecta!!",  // 205
    "¡¡Servicio no disponible!!",  // 206
    "¡¡Tiempo de espera de la pasarela agotado!!",  // 207
    "Error: red caída",  // 208
    "¡¡Error desconocido!!",  // 209
    "URL no válida",  // 210
    "Este archivo ya existe.\n¿Quiere crear un archivo nuevo?",  // 211
    "¿Cancelar la descarga?",  // 212
    "La descarga está en pausa.",  // 213
    "Se eliminaron todas las descargas.",  // 214
    "Se eliminaron las descargas terminadas.",  // 215
    "Descargado.",  // 216
    "Dirección",  // 217
    "Protocolo",  // 218
    "Conexión",  // 219
    "Referente",  // 220
    "Caduca",  // 221
    "Certificados",  // 222
    "Lista de archivos",  // 223
    "Mensaje SMS",  // 224
    "Correo electrónico",  // 225
    "Enviar",  // 226
    "Certificado",  // 227
    "Info. de página",  // 228
    "Sin especificar",  // 229
    "Configuración general",  // 230
    "Configuración avanzada",  // 231
    "Borrar datos privados",  // 232
    "Resaltar todo",  // 233
    "Coincidir mayúsculas",  // 234
    "Siguiente",  // 235
    "Restablecer",  // 236
    "Restablecer todo",  // 237
    "Añadir canal",  // 238
    "Imagen",  // 239
    "Fácil",  // 240
    "Mis descargas",  // 241
    "Hecho",  // 242
    "Entrada",  // 243
    "Motor de búsqueda",  // 244
    "Tamaño de fuente",  // 245
    "Codificación de caracteres",  // 246
    "Diseño móvil",  // 247
    "Modo de pantalla completa",  // 248
    "Muy pequeña",  // 249
    "Pequeña",  // 250
    "Normal",  // 251
    "Grande",  // 252
    "Muy grande",  // 253
    "Automático",  // 254
    "KS5601 (coreano)",  // 255
    "UTF-8 (Unicode)",  // 256
    "UTF-16 (Unicode)",  // 257
    "GB2312 (chino simplificado)",  // 258
    "GBK (chino simplificado)",  // 259
    "Ninguna",  // 260
    "Ajuste de texto",  // 261
    "Reflujo (OSR)",  // 262
    "Ninguno",  // 263
    "Atrás",  // 264
    "Adelante",  // 265
    "Recargar",  // 266
    "Configuración",  // 267
    "Favoritos",  // 268
    "Páginas recientes",  // 269
    "Gestionar pestañas",  // 270
    "Historial",  // 271
    "Gesto a la izquierda",  // 272
    "Gesto a la derecha",  // 273
    "Gesto hacia arriba",  // 274
    "Gesto hacia abajo",  // 275
    "Gesto arriba-izquierda",  // 276
    "Gesto arriba-derecha",  // 277
    "Gesto abajo-izquierda",  // 278
    nullptr,  // 279
    nullptr,  // 280
    nullptr,  // 281
    nullptr,  // 282
    nullptr,  // 283
    "Gesto derecha-abajo",  // 284
    "Ninguno",  // 285
    "Atrás",  // 286
    "Adelante",  // 287
    "Recargar",  // 288
    "Configuración",  // 289
    "Favoritos",  // 290
    "Recientes",  // 291
    "Gestionar",  // 292
    "Historial",  // 293
    "Páginas",  // 294
    "Pestañas",  // 295
    "ISO-8859-1 (occidental)",  // 296
    "Salir de pantalla completa",  // 297
    "Pantalla completa",  // 298
    "Permitir cookies",  // 299
    "Conservar fuentes",  // 300
    "Actualizar",  // 301
    "Agente de usuario",  // 302
    "Este sitio",  // 303
    "Todos los sitios",  // 304
    "1 día",  // 305
    "2 días",  // 306
    "3 días",  // 307
    "5 días",  // 308
    "Automáticamente",  // 309
    "Manualmente",  // 310
    "Navegador Brastoven",  // 311
    "Internet Explorer (IE)",  // 312
    "Navegador Firefox",  // 313
    "Cookies de sitios",  // 314
    "Caché",  // 315
    "Historial",  // 316
    "Autocompletar",  // 317
    "¡La URL está vacía!",  // 318
    "No se pudo abrir el correo electrónico",  // 319
    "Emitido para",  // 320
    "Emitido por",  // 321
    "Validez",  // 322
    "Estado del certificado",  // 323
    "Certificado válido.",  // 324
    "Certificado no válido.",  // 325
    "Tipo",  // 326
    "Seguridad",  // 327
    "Tamaño",  // 328
    "Publicado",  // 329
    "Modificado",  // 330
    "Protegido",  // 331
    "No protegido",  // 332
    "sin uso",  // 333
    "Documento CSS",  // 334
    "Documento HTML",  // 335
    "Documento TXT",  // 336
    "Documento XML",  // 337
    "Documento WML",  // 338
    "Documento WMLS",  // 339
    "¿Guardar?",  // 340
    "Guardado.",  // 341
    "¿Borrar?",  // 342
    "¡No se pudo guardar!",  // 343
    "¿Eliminar?",  // 344
    "Eliminado.",  // 345
    "¡No se pudo eliminar!",  // 346
    "¿Inicializar ahora?",  // 347
    "¿Inicializar todo?",  // 348
    "Inicializado.",  // 349
    "No se pudo editar.",  // 350
    "El nombre de la carpeta está vacío.",  // 351
    "El título está vacío.",  // 352
    "El rectángulo de recorte no es adecuado.",  // 353
    "La URL está vacía.",  // 354
    "Sin coincidencias.",  // 355
    "No encontrado",  // 356
    "La palabra clave está vacía.",  // 357
    "¡Error desconocido!",  // 358
    "La carpeta ya existe.\n¿Sobrescribir?",  // 359
    "La carpeta ya existe.",  // 360
    "Este título ya está en uso.\n¿Sobrescribir?",  // 361
    "Esta URL ya está en uso.\n¿Sobrescribir?",  // 362
    "La carpeta actual está llena.",  // 363
    "No se pueden crear más carpetas.",  // 364
    "¿Eliminar?",  // 365
    "¿Eliminar todo?",  // 366
    "¿Eliminar las descargas terminadas?",  // 367
    " se ha fijado como página de inicio.",  // 368
    "¡Guardado en Mis medios!",  // 369
    "¿Seguro que quiere \neliminar el favorito?",  // 370
    "¿Seguro que quiere \neliminar la carpeta de favoritos?",  // 371
    "¿Seguro que quiere \neliminar todos los favoritos?",  // 372
    "[ Sin marcadores ]",  // 373
    "Añadir carpeta",  // 374
    "La URL de fuentes es correcta.",  // 375
    "No se encuentra la URL RSS.",  // 376
    "Carpeta cambiada.",  // 377
    "Carpeta añadida.",  // 378
    "¡No se pueden añadir más carpetas!",  // 379
    "Escriba otro nombre.",  // 380
    "¡No se pudo actualizar por falta de memoria!",  // 381
    "Visor de canales",  // 382
    "Visor de noticias",  // 383
    "¿Guardar en el depósito?",  // 384
    "Artículo de noticias eliminado.",  // 385
    "Artículo guardado en el depósito.",  // 386
    "Canal cambiado.",  // 387
    "Canal añadido.",  // 388
    "No hay memoria suficiente.",  // 389
    "No se puede eliminar ni editar el depósito.",  // 390
    "La carpeta no existe.",  // 391
    "El canal no existe.",  // 392
    "No se puede buscar la dirección del canal.",  // 393
    "¿Seguro que quiere borrar\n",  // 394
    "Todo",  // 395
    "Caché",  // 396
    "Cookies de sitios",  // 397
    "Historial",  // 398
    "Lista de URL",  // 399
    "Autocompletar",  // 400
    "¿Seguro que quiere restablecer \nlos valores predeterminados de",  // 401
    "Página de inicio",  // 402
    "Modo de pantalla",  // 403
    "Configuración de gestos",  // 404
    "Configuración de fuentes",  // 405
    "Configuración de seguridad",  // 406
    "Otros",  // 407
    "Todo",  // 408
    "¡No se puede eliminar la carpeta de la barra de favoritos!",  // 409
    "Días de caducidad del historial",  // 410
    "Ninguno",  // 411
    "Un día",  // 412
    "Una semana",  // 413
    "Un mes",  // 414
    "Empezar con la última página",  // 415
    "Activar",  // 416
    "Desactivar",  // 417
    "Eliminar",  // 418
    "Eliminación hecha",  // 419
    "Eliminar todo",  // 420
    "Buscar",  // 421
    "[ No hay elementos... ]",  // 422
    "Vista del historial",  // 423
    "Modo sin conexión",  // 424
    "En línea",  // 425
    "Sin conexión",  // 426
    "Propiedades",  // 427
    "Modo de desplazamiento",  // 428
    "PÁGINA",  // 429
    "MEDIA PÁGINA",  // 430
    "LÍNEA",  // 431
    "Guardar elemento como",  // 432
    "Modo de varias ventanas",  // 433
    "Gestionar pestañas",  // 434
    "Caja de elementos guardados",  // 435
    "Lista de marcadores",  // 436
    "Caja de elementos guardados",  // 437
    "Caja de elementos guardados",  // 438
    "Reproducir sonido",  // 439
    "¿Quiere cerrar \ncon lo escrito? ",  // 440
    "Más",  // 441
    "Resultado de la búsqueda",  // 442
    "No se puede eliminar este elemento",  // 443
    "General",  // 444
    "Avanzado",  // 445
    "Datos privados",  // 446
    "Marcadores",  // 447
    "Usar favoritos",  // 448
    "Historial",  // 449
    "Noticias RSS",  // 450
    "Elementos",  // 451
    "¿Quiere salir del navegador?",  // 452
    "No se puede crear una ventana nueva. ¿Cargar esta página en la ventana actual?",  // 453
    "¡¡No se puede crear un navegador nuevo!!\nMemoria insuficiente.",  // 454
    "¿Volver a la página anterior?",  // 455
    "Sin cambios.",  // 456
    "Falló la descarga RSS.",  // 457
    "Descarga RSS completada.",  // 458
    "Descargando ahora...",  // 459
    "Cancelado.",  // 460
    "Compruebe la URL RSS.",  // 461
    "Sin título",  // 462
    "Hay una ventana emergente. ¿Cargar la página en la ventana actual?",  // 463
    "Recorte",  // 464
    "Ocultar título",  // 465
    "Mostrar título",  // 466
    "Memoria insuficiente",  // 467
    "¡No se puede crear una ventana nueva!",  // 468
    "Iniciar sesión",  // 469
    "Identificador",  // 470
    "Contraseña",  // 471
    "Marcadores",  // 472
    "Historial",  // 473
    "Ampliar",  // 474
    "Pantalla\noptimizada",  // 475
    "Pantalla de\nescritorio",  // 476
    "Gestionar\npestañas",  // 477
    "Buscar en\n la página",  // 478
    "Carpeta nueva",  // 479
    "Opciones",  // 480
    "Enviar",  // 481
    "Editar",  // 482
    "Eliminar",  // 483
    "Cerrar",  // 484
    "Guardar",  // 485
    "Restablecer todo",  // 486
    "Pulse la tecla 'Enviar' para usar las barras de herramientas",  // 487
    "Nuevo",  // 488
    "Editar favorito",  // 489
    "Eliminar todo",  // 490
    "Fijar como página de inicio",  // 491
    "Fijar como mis medios",  // 492
    "Añadir favorito",  // 493
    "Carpeta nueva",  // 494
    "Enviar",  // 495
    "Editar favorito",  // 496
    "Editar carpeta",  // 497
    "Añadir favorito",  // 498
    "Carpeta nueva",  // 499
    "Ventana nueva",  // 500
    "Cerrar ventana",  // 501
    "Añadir favorito",  // 502
    "Lista de marcadores",  // 503
    "Recorte",  // 504
    "Favoritos",  // 505
    "Añadir a favoritos",  // 506
    "Editar favorito",  // 507
    "Sin carpeta",  // 508
    "about:blank",  // 509
    "http://homepage",  // 510
    "Intro",  // 511
    "Espacio",  // 512
    ".com",  // 513
    "!@123",  // 514
    nullptr,  // 515
    "abc",  // 516
    "!@#",  // 517
    "Vista previa",  // 518
    "Favoritos",  // 519
    "Recorte",  // 520
    "Buscar",  // 521
    "Configuración",  // 522
    "Inicio de MRL",  // 523
    "Última página",  // 524
    "Usar la actual",  // 525
    "Usar favoritos",  // 526
    "Asignar nueva",  // 527
    "Inicializar",  // 528
    "Codificación",  // 529
    "Información del navegador",  // 530
    "Navegador Corvane™",  // 531
    "Navegador Corvane™ 7.0",  // 532
    "Versión 7.0",  // 533
    "Copyright (C) los desarrolladores de Corvane.",  // 534
    "(C) Desarrolladores de Corvane",  // 535
    "Todos los derechos reservados.",  // 536
    "NAVEGADOR CORVANE 6.0",  // 537
    "NAVEGADOR CORVANE 6.1",  // 538
    "http://www.",  // 539
    "¡Ya existe el mismo título!",  // 540
    "Escriba otro nombre.",  // 541
    "No se puede usar este título.",  // 542
    "Este título ya está en uso.",  // 543
    "https",  // 544
    "KS_C_5601",  // 545
    "UTF-16",  // 546
    "UTF-8",  // 547
    "UNICODE",  // 548
    "UNICODE FFFE",  // 549
    "ASCII",  // 550
    "Compilación JIT de scripts",  // 551
    "Cargar imágenes",  // 552
    "Bloquear ventanas emergentes",  // 553
    "Activar JavaScript",  // 554
    nullptr,  // 555
    nullptr,  // 556
    "Activar Flash",  // 557
    "Ajuste automático del texto",  // 558
    "Modo de pantalla ancha",  // 559
    "Ajuste automático de bloques",  // 560
    "Ajuste automático de página",  // 561
    "Guardar contraseñas de sitios",  // 562
    "Ver contraseñas guardadas",  // 563
    "Aceptar cookies",  // 564
    "Borrar caché",  // 565
    "Borrar historial",  // 566
    "Borrar cookies",  // 567
    "Borrar la lista de URL de páginas web",  // 568
    "Borrar autocompletar",  // 569
    "Borrar todo",  // 570
    "Se borraron las cookies.",  // 571
    "Se borró la caché.",  // 572
    "Se borró el historial de URL.",  // 573
    "Página de inicio",  // 574
    "Motor de búsqueda",  // 575
    "Tamaño de fuente",  // 576
    "Codificación de caracteres",  // 577
    "Contraseñas",  // 578
    "Diseño móvil",  // 579
    "Contenido web",  // 580
    "Servidor proxy",  // 581
    "Puerto",  // 582
    "Páginas\n-recientes",  // 583
    "¿Borrar las cookies ahora?",  // 584
    "¿Borrar la caché ahora?",  // 585
    "¿Borrar el historial de URL ahora?",  // 586
    "Todo",  // 587
    "No se pueden abrir más de 4 ventanas nuevas.",  // 588
    "Añadir",  // 589
    "Buscar",  // 590
    "¡Ya existe!",  // 591
    "Guardado en recortes.",  // 592
    "El nombre es demasiado largo..",  // 593
    "Seleccionar carpeta",  // 594
    "Escriba la URL",  // 595
    "가나다",  // 596
    "¿Guardar los cambios?",  // 597
    "Borrando...",  // 598
    "¡Escriba una contraseña válida!",  // 599
    "¡La contraseña actual está vacía!",  // 600
    "¡La contraseña nueva está vacía!",  // 601
    "Editar contraseña maestra",  // 602
    "¡Contraseña distinta!\nEscríbala de nuevo.",  // 603
    "La contraseña actual es\r\n incorrecta.",  // 604
    "¿Guardar identificador y contraseña?",  // 605
    "La contraseña guardada se ha\r\n eliminado.",  // 606
    "¡La contraseña está vacía!",  // 607
    "¡El identificador de usuario está vacío!",  // 608
    "Se superó el máximo de la lista.\nNo se puede guardar.",  // 609
    "El identificador ya existe.\nNo se puede guardar.",  // 610
    "Comprobar contraseña maestra",  // 611
    "Escriba la contraseña maestra",  // 612
    "Editar contraseña maestra",  // 613
    "Fijar contraseña maestra",  // 614
    "Contraseña actual",  // 615
    "Contraseña nueva",  // 616
    "Fijar contraseña maestra del usuario",  // 617
    "Repita la contraseña nueva",  // 618
    "Repita la contraseña",  // 619
    "Editar contraseña",  // 620
    "Ver contraseñas guardadas",  // 621
    "Sitio",  // 622
    "Identificador",  // 623
    "Contraseña",  // 624
    "Información del navegador",  // 625
    "Enviado correctamente.",  // 626
    "<<Atrás",  // 627
    "Enviar favoritos",  // 628
    "No hay ningún elemento seleccionado.",  // 629
    "Hay un archivo en pausa.",  // 630
    "Abrir",  // 631
    "Reintentar",  // 632
    "Este formato no es compatible.",  // 633
    "¿Instalar?",  // 634
    "¿Abrir?",  // 635
    "No hay elementos de descarga",  // 636
    "Abrir archivo",  // 637
    "Guardar archivo en",  // 638
    "Procesando la tarea...",  // 639
    "Navegador Corvane",  // 640
    "El uso de este navegador está sujeto a la licencia incluida con el dispositivo.",  // 641
    "Partes de este navegador son software de código abierto; sus avisos acompañan al dispositivo.",  // 642
    "Certificados raíz",  // 643
    "Información del certificado raíz",  // 644
    "Certificados actuales",  // 645
    "Información del certificado actual",  // 646
    "Páginas recientes",  // 647
    "Álbum de recortes",  // 648
    "Descargas",  // 649
    "SIN JUEGO DE CARACTERES",  // 650
    "Añadido a favoritos",  // 651
    "Carpeta de favoritos renombrada",  // 652
    "¡Ventana emergente bloqueada!",  // 653
    "¿Quiere cerrar esta ventana del navegador?",  // 654
    "Últimas páginas vistas",  // 655
    "¿Quiere ejecutar el script pesado?",  // 656
    "Los protocolos de seguridad no están activados",  // 657
    "Título de la carpeta",  // 658
    "Título de la página",  // 659
    "Dirección",  // 660
    "Nunca para este sitio web",  // 661
    "No guardar el identificador",  // 662
    "No guardar la contraseña",  // 663
    "[Sitio excluido] ",  // 664
    nullptr,  // 665
    "Configuración de gestos",  // 666
    "Configuración de fuentes",  // 667
    "Gestionar memoria",  // 668
    "Configuración de seguridad",  // 669
    "Configuración de fuentes",  // 670
    "Buscar actualizaciones",  // 671
    "Máximo de elementos por fuente",  // 672
    "Manualmente",  // 673
    "Cada día",  // 674
    "Cada semana",  // 675
    "Automática",  // 676
    "Manual",  // 677
    "Buscar en la web: ",  // 678
    "Restablecer valores",  // 679
    "Agente de usuario",  // 680
    "Abrir la ventana emergente bloqueada",  // 681
    "Pulse y arrastre la pantalla para recortar",  // 682
    "Buscar en\nla página",  // 683
    "Sin carpeta",  // 684
    "No se pueden crear más ventanas nuevas.",  // 685
    "No se puede añadir esta página a favoritos.",  // 686
    "Se superó el máximo de recortes.\n No se puede recortar más",  // 687
    "Se perdió la conexión de red.",  // 688
    "Red no disponible; inténtelo más tarde.",  // 689
    "Enero",  // 690
    "Febrero",  // 691
    "Marzo",  // 692
    "Abril",  // 693
    "Mayo",  // 694
    "Junio",  // 695
    "Julio",  // 696
    "Agosto",  // 697
    "Septiembre",  // 698
    "Octubre",  // 699
    "Noviembre",  // 700
    "Diciembre",  // 701
    "Domingo",  // 702
    "Lunes",  // 703
    "Martes",  // 704
    "Miércoles",  // 705
    "Jueves",  // 706
    "Viernes",  // 707
    "Sábado",  // 708
    "Aceptar cookies",  // 709
    "Autocompletar",  // 710
    "Enviar referente",  // 711
    "Activar la caché de autenticación",  // 712
    "Activar SSL 3.0",  // 713
    "Activar SSL 2.0",  // 714
    "Activar TLS 1.0",  // 715
    "Certificados raíz",  // 716
    "Certificado actual",  // 717
    "Modo de pantalla",  // 718
    "Otros",  // 719
    "Todo",  // 720
    "Definido por el usuario",  // 721
    "MRL (por defecto",  // 722
    "Internet Explorer",  // 723
    "Mozilla Firefox",  // 724
    "Safari de iPhone",  // 725
    "Safari 3.1",  // 726
    "Safari 4.0",  // 727
    "Webkit de Android",  // 728
    "Obigo Q7 (móvil)",  // 729
    "\"Mozilla/5.0 (BREW; U; BREW 3.1.5; es) AppleWebKit/525.26 (KHTML, como Gecko) Corvane/7.0 Safari/525.26 480x800 Zeq TR48200\"",  // 730
    "\"Mozilla/5.0 (BREW; U; BREW 3.1.5; es) AppleWebKit/525.26 (KHTML, como Gecko) Corvane/7.0 Safari/525.26 800x480 Zeq TR48200\"",  // 731
    "Mozilla/5.0 (compatible; MSIE 7.0; Windows NT 6.0; en-US)",  // 732
    "Mozilla/5.0 (Windows; U; Windows NT 6.1; en-US; rv:1.9.1) Gecko/20090612 Firefox/3.5",  // 733
    "Mozilla/5.0 (iPhone; U; CPU like Mac OS X; en) AppleWebKit/420+ (KHTML, like Gecko) Version/3.0 Mobile/1C28 Safari/419.3",  // 734
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/525.26 (KHTML, like Gecko) Version/3.1 Safari/525.26",  // 735
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/530.17 (KHTML, like Gecko) Version/4.0 Safari/530.17",  // 736
    "Mozilla/5.0 (Linux; U; Android 1.5; en-us; generic Build/CUPCAKE) AppleWebKit/528.5+ (KHTML, like Gecko) Version/3.1.2 Mobile Safari/525.20.1",  // 737
    "Mozilla/5.0 (compatible; U; Windows NT 5.1; en) Gecko/20061206 Firefox/1.5.0.9",  // 738
    "Esta sesión no se estableció con una conexión segura.",  // 739
    "Versión",  // 740
    "Número de serie",  // 741
    "Algoritmo de firma",  // 742
    "Emisor",  // 743
    "Fecha de inicio",  // 744
    "Fecha de caducidad",  // 745
    "Sujeto",  // 746
    "Clave pública",  // 747
    "AAA Certificate Services",  // 748
    "AddTrust External CA Root",  // 749
    "AddTrust Public CA Root",  // 750
    "Addtrust Qualified CA Root",  // 751
    "America Online Root Certification Authority 1",  // 752
    "America Online Root Certification Authority 2",  // 753
    "AOL Time Warner Root CA 1",  // 754
    "AOL Time Warner Root CA 2",  // 755
    "AddTrust Class 1 CA Root",  // 756
    "XRamp Global CA",  // 757
    "Baltimore CyberTrust Root",  // 758
    "Digital Signature Trust Co. Baltimore EZ by DST ",  // 759
    "Belgacom E-Trust Primary CA",  // 760
    "VeriSign Class 3 EV SSL CA",  // 761
    "GD Class2 Root",  // 762
    "VeriSign Class 2 Public Primary CA - G3",  // 763
    "VeriSign Class 3 Public Primary CA - G5",  // 764
    "Certisign Autoridade Certificadora AC1S",  // 765
    "Certisign Autoridade Certificadora AC3S",  // 766
    "Certisign Autoridade Certificadora AC2",  // 767
    "Certisign Autoridade Certificadora AC4",  // 768
    "Certplus Class 1 Primary CA",  // 769
    "Certplus Class 2 Primary CA",  // 770
    "Certplus Class 3 Primary CA",  // 771
    "Certplus Class 3P Primary CA",  // 772
    "Certplus Class 3TS Primary CA",  // 773
    "FNMT Clase 2 CA",  // 774
    "VeriSign Class 1 Public Primary CA - G2",  // 775
    "VeriSign Class 2 Public Primary CA - G2",  // 776
    "Class 3 Open Financial Exchange CA - G2",  // 777
    "VeriSign Class 3 Public Primary CA - G2",  // 778
    "VeriSign Class 4 Public Primary CA - G2",  // 779
    "VeriSign Class 1 Public Primary CA",  // 780
    "VeriSign Class 2 Public Primary CA",  // 781
    "VeriSign Class 3 Public Primary CA",  // 782
    "COMODO Certification Authority",  // 783
    "Deutsche Telekom Root CA 1",  // 784
    "Deutsche Telekom Root CA 2",  // 785
    "DigiCert Assured ID Root CA",  // 786
    "DigiCert Global Root CA",  // 787
    "DigiCert High Assurance EV CA-1",  // 788
    "DigiCert High Assurance EV Root CA",  // 789
    "DigiNotar Root CA",  // 790
    "Digital Signature Trust Co. Global CA 1",  // 791
    "Digital Signature Trust Co. Global CA 3",  // 792
    "DoD CLASS 3 Root CA",  // 793
    "Digital Signature Trust Co. DST (ANX Network) CA",  // 794
    "Digital Signature Trust Co. National Retail Federation DST (NRF) Root CA",  // 795
    "Digital Signature Trust Co. DST (UPS) Root CA",  // 796
    "DST ACES CA X6",  // 797
    "DST RootCA X3",  // 798
    "DST RootCA X1",  // 799
    "DST RootCA X2",  // 800
    "Digital Signature Trust Co. DSTCA E1",  // 801
    "Digital Signature Trust Co. Global CA 2",  // 802
    "Digital Signature Trust Co. DST-Entrust GTI CA",  // 803
    "SecureNet CA Root",  // 804
    "SecureNet CA SGC Root",  // 805
    "example.net Certification Authority (2048)",  // 806
    "example.net  Client Certification Authority",  // 807
    "example.net Secure Server Certification Authority",  // 808
    "Entrust  Root Certification Authority",  // 809
    "Equifax Secure CA",  // 810
    "Equifax Secure eBusiness CA-1",  // 811
    "Equifax Secure eBusiness CA-2",  // 812
    "Equifax Secure eBusiness CA 2",  // 813
    "Secure Global eBusiness CA",  // 814
    "Equifax Secure Global eBusiness CA-1",  // 815
    "EUnet International Root CA",  // 816
    "First Data Digital Certificates Inc. CA",  // 817
    "GeoTrust Global CA",  // 818
    "GeoTrust Primary CA",  // 819
    "GlobalSign",  // 820
    "GlobalSign EV CA",  // 821
    "Go Daddy Secure CA",  // 822
    "GP Root 2",  // 823
    "GTE CyberTrust Global Root",  // 824
    "IPS Seguridad CA",  // 825
    "IPS CA Chained CAs CA",  // 826
    "IPS CA CLASE1 CA",  // 827
    "IPS CA CLASE3 CA",  // 828
    "IPS CA CLASEA1 CA",  // 829
    "IPS CA CLASEA3 CA",  // 830
    "IPS CA Timestamping CA",  // 831
    "IPS SERVIDORES",  // 832
    "Microsoft Root CA",  // 833
    "Network Solutions CA",  // 834
    "PTT Post Root CA",  // 835
    "FESTE, Public Notary Certs",  // 836
    "QuoVadis Root CA 2",  // 837
    "QuoVadis Root CA",  // 838
    "QuoVadis Root CA 3",  // 839
    "RSA Security 1024 v3",  // 840
    "RSA Security 2048 v3",  // 841
    "Secure Certificate Services",  // 842
    "VeriSign/ RSA secure Server CA",  // 843
    "Secure Global CA",  // 844
    "SecureNet CA Class A",  // 845
    "SecureNet CA Class B",  // 846
    "SecureSign Root CA1",  // 847
    "SecureSign Root CA2",  // 848
    "SecureSign Root CA3",  // 849
    "Secure Trust CA",  // 850
    "SIA Secure Client CA",  // 851
    "SIA Secure Server CA",  // 852
    "Sonera Class1 CA",  // 853
    "Sonera Class2 CA",  // 854
    "Starfield Class 2 CA",  // 855
    "StarField Secure CA",  // 856
    "TC TrustCenter Class 2 CA II",  // 857
    "TC TrustCenter Class 3 CA II",  // 858
    "TC TrustCenter Class 4 CA II",  // 859
    "TC TrustCenter Time Stamping CA",  // 860
    "TC TrustCenter Universal CA I",  // 861
    "TC TrustCenter Universal CA II",  // 862
    "TDC Internet Root CA",  // 863
    "TDC OCES CA",  // 864
    "thawte EV SSL CA",  // 865
    "Thawte Personal Basic CA",  // 866
    "Thawte Personal Freemail CA",  // 867
    "Thawte Personal Premium CA",  // 868
    "Thawte Premium Server CA",  // 869
    "Thawte Primary Root CA",  // 870
    "Thawte Server CA",  // 871
    "Thawte Timestamping CA",  // 872
    "Trusted Certificate Services",  // 873
    "UTN - DATACorp SGC",  // 874
    "UTN - USERFirst-Client Authentication and Email",  // 875
    "UTN - USERFirst-Hardware",  // 876
    "UTN - USERFirst-Network Applications",  // 877
    "UTN - USERFirst-Object",  // 878
    "ValiCert Class 1 Policy Validation Authority",  // 879
    "ValiCert Class 2 Policy Validation Authority",  // 880
    "ValiCert Class 3 Policy Validation Authority",  // 881
    "FESTE, Verified Certs",  // 882
    "VeriSign Class 1 Public Primary CA - G3",  // 883
    "VeriSign Class 3 Public Primary CA - G3",  // 884
    "VeriSign Class 4 Public Primary CA - G3",  // 885
    "VeriSign, Inc.",  // 886
    "VeriSign Time Stamping Authority CA",  // 887
    "Visa eCommerce Root",  // 888
    "Wells Fargo Root CA",  // 889
    "Xcert EZ by DST",  // 890
    "VeriSign Class 3 Extended Validation SSL SGC CA",  // 891
    "GTE CyberTrust Root",  // 892
    nullptr,  // 893
    nullptr,  // 894
};

}  // namespace

// Works on this file's own kTexts: the unnamed namespace gives the table internal linkage, so the
// English file can use the same name without a clash at link time. The returned pointer refers to
// a string literal, valid for the whole run, which the caller must not free or change. The texts
// are UTF-8, so a length counted in bytes can exceed the number of characters: "Más" takes 4 bytes
// for 3 letters. Code that cuts or measures a text must not split such a letter. As nothing is
// written here, calls from several threads need no lock.
const char* ui_GetSpanishText(uint32_t id) {
  // Keeps the index inside the 895 entries before the table is touched; id 894 is the highest that
  // may be read, and 895 or more ends here with the empty text. As the id is unsigned, a negative
  // number converted by the caller becomes a very large one and is stopped by the same comparison.
  // The limit is the full size of the table, not the last id that has a Spanish text: 893 and 894
  // pass this test and are dealt with by the null test below. It has to stay in step with the
  // array size and with UI_TEXT_LAST_ID_SPANISH.
  if (id > 894) return "";
  // The id is used directly as the index, so each entry must stand at the same position as its
  // counterpart in the English table: id 6 is "Close Window" there and "Cerrar ventana" here.
  // Entries without a text keep a null to hold their place; if the two nulls at 555 and 556 were
  // removed, id 557 would no longer give "Activar Flash" but the text now at 559. Since the array
  // size is written out, entries left off at the end would compile and simply be null, whereas
  // more than 895 entries would be a compile error.
  const char* text = kTexts[id];
  // Replaces a null entry by the empty text, so the caller always gets a string it can read. This
  // matters for more ids than in the English table: besides 0, 279 to 283, 515 and 665, the
  // entries 555, 556, 893 and 894 are null here. Id 893, for example, passes the range test, reads
  // null and gives the empty text, although English has a sentence for it. Code that shows such a
  // text in Spanish must cope with an empty string. Id 13 has an entry, so the pointer to "Sí" is
  // returned as it is.
  return text ? text : "";
}
