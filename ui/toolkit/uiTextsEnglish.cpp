// The English UI texts by id (1-894), UTF-8; text 596 holds EUC-KR bytes.
// Constant data, read from any thread.
#include "ui/toolkit/uiTexts.h"

namespace {

// Indexed by text id; null where the table has no text.
const char* const kTexts[895] = {
    nullptr,  // 0
    "OK",  // 1
    "Select",  // 2
    "APPLY",  // 3
    "Cancel",  // 4
    "Close",  // 5
    "Close Window",  // 6
    "More",  // 7
    "Option",  // 8
    "Edit",  // 9
    "GO",  // 10
    "Pick",  // 11
    "Unpick",  // 12
    "Yes",  // 13
    "No",  // 14
    "View",  // 15
    "Play",  // 16
    "Save",  // 17
    "Prop",  // 18
    "Mark",  // 19
    "Copy",  // 20
    "Pause",  // 21
    "Resume",  // 22
    "Overwrite",  // 23
    "Set",  // 24
    "Subscribe",  // 25
    "abc",  // 26
    "ABC",  // 27
    "Num",  // 28
    "Emoticon",  // 29
    "Abc",  // 30
    "Symbol",  // 31
    "PIN",  // 32
    "STR",  // 33
    "View All",  // 34
    "Connect",  // 35
    "Go To",  // 36
    "Bookmarks",  // 37
    "Display",  // 38
    "Search in Page",  // 39
    "Tools",  // 40
    "Go to URL",  // 41
    "Reload",  // 42
    "Forward",  // 43
    "Back",  // 44
    "Add\nFavorite",  // 45
    "Edit Bookmark",  // 46
    "View All",  // 47
    "Page Layout",  // 48
    "Zoom in Out",  // 49
    "Page Map",  // 50
    "Save Item",  // 51
    "Web Search",  // 52
    "Find in Page",  // 53
    "News Feeds",  // 54
    "Send URL",  // 55
    "Page Info",  // 56
    "Setting",  // 57
    "Help",  // 58
    "Go To",  // 59
    "Go to URL",  // 60
    "Home",  // 61
    "Reload",  // 62
    "Forward",  // 63
    "Back",  // 64
    "RSS",  // 65
    "Full Screen View",  // 66
    "Normal Screen View",  // 67
    "Column View Off",  // 68
    "Column View On",  // 69
    "Zoom",  // 70
    "History",  // 71
    "Bookmarks",  // 72
    "Add New",  // 73
    "View All",  // 74
    "Display",  // 75
    "Page Layout",  // 76
    "Zoom",  // 77
    "MiniMap",  // 78
    "Setting",  // 79
    "Clear Cookies",  // 80
    "Clear Cache",  // 81
    "Full Screen",  // 82
    "Exit",  // 83
    "Pivot",  // 84
    "Download",  // 85
    "Scrap",  // 86
    "Open link in new window",  // 87
    "Copy link URL",  // 88
    "Save image",  // 89
    "Text Selection Mode",  // 90
    "Panning Mode",  // 91
    "Scrap",  // 92
    "Copy",  // 93
    "Cut",  // 94
    "Paste",  // 95
    "Messaging Gateway Proxy",  // 96
    "MRL Proxy",  // 97
    "Normal Mode",  // 98
    "Optimization Mode",  // 99
    "Display",  // 100
    "OSR",  // 101
    "TextOnly",  // 102
    "USERNAME",  // 103
    "PASSWORD",  // 104
    "Image List",  // 105
    "Zoom In Out",  // 106
    "Reset",  // 107
    "Save",  // 108
    "Save As",  // 109
    "Property",  // 110
    "View All",  // 111
    "Check",  // 112
    "Refresh",  // 113
    "Delete",  // 114
    "Stop",  // 115
    "Search",  // 116
    "News Feeds",  // 117
    "Feeds URL",  // 118
    "Folder Name",  // 119
    "Add RSS Feed",  // 120
    "Edit Feed",  // 121
    "Feeds",  // 122
    "RSS Feed is full.",  // 123
    "Select Feed",  // 124
    "Updating...",  // 125
    "Loading...",  // 126
    "Filter",  // 127
    "All",  // 128
    "Read Only",  // 129
    "Unread Only",  // 130
    "Sort by Title",  // 131
    "Sort by Time",  // 132
    "Ascending Order",  // 133
    "Descending Order",  // 134
    "RSS Reader",  // 135
    "Feed Setting",  // 136
    "Update",  // 137
    "Update All",  // 138
    "Edit",  // 139
    "Move",  // 140
    "Delete",  // 141
    "Delete All",  // 142
    "No Items.",  // 143
    "Read Full Article",  // 144
    "Select RSS Feed",  // 145
    "Test",  // 146
    "CheckBoxEx Test",  // 147
    "ComboBoxEx Test",  // 148
    "TextField Test",  // 149
    "MessageBox Test",  // 150
    "CheckBox1",  // 151
    "CheckBox2",  // 152
    "Video",  // 153
    "Images",  // 154
    "My Download",  // 155
    "No Memmory",  // 156
    "Download",  // 157
    "Save",  // 158
    "Initialize",  // 159
    "Title",  // 160
    "URL",  // 161
    "Folder",  // 162
    "Name",  // 163
    "Default",  // 164
    "Add Folder",  // 165
    "Add Item",  // 166
    "Edit Item",  // 167
    "Edit Folder",  // 168
    "Edit",  // 169
    "Delete",  // 170
    "Search",  // 171
    "Symbol",  // 172
    "Download",  // 173
    "Waiting...",  // 174
    "Do you want to download?",  // 175
    "Do you want to Preview?",  // 176
    "File Downloading...",  // 177
    "HTTP Error:404 Not Found",  // 178
    "Failed to Save!",  // 179
    "Unsupported format!\nCannot download.",  // 180
    "Memory is not enough for download.",  // 181
    "Content size is too large to download.",  // 182
    "File Write Error.\nCannot download.",  // 183
    "Content Error.\nCannot download.",  // 184
    "Over max file count.\nCannot download.",  // 185
    "This download was canceled. Do you decide to create a new file or  append to the file?",  // 186
    "Preview",  // 187
    "Play",  // 188
    "Not supported file type.",  // 189
    "Download Success!",  // 190
    "Addresss Card!\nNot supported preview.",  // 191
    "Unsupported format!",  // 192
    "Append",  // 193
    "New",  // 194
    "Network Error",  // 195
    "Bad Request!!",  // 196
    "Unauthorized!!",  // 197
    "Forbidden!!",  // 198
    "Contents not found!!",  // 199
    "Not acceptable!!",  // 200
    "Request timeout!!",  // 201
    "Request-URI too long!!",  // 202
    "Internal server error!!",  // 203
    "Not implemented!!",  // 204
    "Bad gateway!!",  // 205
    "Service unavailable!!",  // 206
    "Gateway timeout!!",  // 207
    "Error : Network Down",  // 208
    "Unknown Error!!",  // 209
    "Invalid URL",  // 210
    "This file already exists.\nDo you want to create a new file?",  // 211
    "Cancel download?",  // 212
    "Download is paused.",  // 213
    "All download is deleted.",  // 214
    "Downloads finished is deleted.",  // 215
    "Downloaded.",  // 216
    "Address",  // 217
    "Protocol",  // 218
    "Connection",  // 219
    "Referrer",  // 220
    "Expires",  // 221
    "Certificates",  // 222
    "File List",  // 223
    "SMS",  // 224
    "E-mail",  // 225
    "Send",  // 226
    "Certificate",  // 227
    "Page Info",  // 228
    "Not specified",  // 229
    "General Setting",  // 230
    "Advanced Setting",  // 231
    "Clear Private Data",  // 232
    "Highlight All",  // 233
    "Match Case",  // 234
    "Next",  // 235
    "Reset",  // 236
    "All Reset",  // 237
    "Add Channel",  // 238
    "Image",  // 239
    "Easy",  // 240
    "My Download",  // 241
    "Done",  // 242
    "Input",  // 243
    "Search Engine",  // 244
    "Font Size",  // 245
    "Character Encoding",  // 246
    "Mobile Layout",  // 247
    "Full Screen Mode",  // 248
    "X-small",  // 249
    "Small",  // 250
    "Normal",  // 251
    "Large",  // 252
    "X-large",  // 253
    "Auto",  // 254
    "KS5601",  // 255
    "UTF-8",  // 256
    "UTF-16",  // 257
    "GB2312",  // 258
    "GBK",  // 259
    "None",  // 260
    "Text Wrapping",  // 261
    "OSR",  // 262
    "None",  // 263
    "Back",  // 264
    "Forward",  // 265
    "Reload",  // 266
    "Setting",  // 267
    "Favorites",  // 268
    "Recent Pages",  // 269
    "Manage Tabs",  // 270
    "History",  // 271
    "Left Guesture",  // 272
    "Right Guesture",  // 273
    "Up Guesture",  // 274
    "Down Guesture",  // 275
    "Up-Left Guesture",  // 276
    "Up-Right Guesture",  // 277
    "Down-Left Guesture",  // 278
    nullptr,  // 279
    nullptr,  // 280
    nullptr,  // 281
    nullptr,  // 282
    nullptr,  // 283
    "Right-Down Guesture",  // 284
    "None",  // 285
    "Back",  // 286
    "Forward",  // 287
    "Reload",  // 288
    "Setting",  // 289
    "Favorites",  // 290
    "Recent",  // 291
    "Manage",  // 292
    "History",  // 293
    "Pages",  // 294
    "Tabs",  // 295
    "ISO-8859-1",  // 296
    "Leave Full Screen",  // 297
    "Full Screen",  // 298
    "Allow to Set Cookies",  // 299
    "Keep Feeds",  // 300
    "Refresh",  // 301
    "User agent",  // 302
    "This Site",  // 303
    "All Site",  // 304
    "1day",  // 305
    "2day",  // 306
    "3day",  // 307
    "5day",  // 308
    "Automatically",  // 309
    "Hand-operated",  // 310
    "Brastoven Browser",  // 311
    "Internet Explore",  // 312
    "Firefox",  // 313
    "Cookies",  // 314
    "Cache",  // 315
    "History",  // 316
    "Auto-complete",  // 317
    "URL is Empty!",  // 318
    "Failed to launch Email",  // 319
    "Issued to",  // 320
    "Issued by",  // 321
    "Validity",  // 322
    "Certificate Status",  // 323
    "Valid Certificate.",  // 324
    "InValid Certificate.",  // 325
    "Type",  // 326
    "Security",  // 327
    "Size",  // 328
    "Published",  // 329
    "Modified",  // 330
    "Secured",  // 331
    "Not Secured",  // 332
    "not used",  // 333
    "CSS Document",  // 334
    "HTML Document",  // 335
    "TXT Document",  // 336
    "XML Document",  // 337
    "WML Document",  // 338
    "WMLS Document",  // 339
    "Save?",  // 340
    "Saved.",  // 341
    "Clear?",  // 342
    "Failed to Save!",  // 343
    "Delete?",  // 344
    "Deleted.",  // 345
    "Failed to Delete!",  // 346
    "Initialize Now?",  // 347
    "Initialize All?",  // 348
    "Initialized.",  // 349
    "Edit Failed.",  // 350
    "Folder name is empty.",  // 351
    "Title is empty.",  // 352
    "Scrap rectangle is unsuitable.",  // 353
    "URL is empty.",  // 354
    "No match.",  // 355
    "Not Found",  // 356
    "Keyword is empty.",  // 357
    "Unknown Error!",  // 358
    "Folder is Already Exist.\nOverwrite?",  // 359
    "Folder is Already Exist.",  // 360
    "This title is already in use.\nOverwrite?",  // 361
    "This url is already in use.\nOverwrite?",  // 362
    "Current folder is Full.",  // 363
    "Additional folder cannot be created.",  // 364
    "Delete?",  // 365
    "Delete All?",  // 366
    "Delete downloads finished?",  // 367
    " is set as homepage.",  // 368
    "My Media Saved!",  // 369
    "Are you sure you want to \ndelete Favorite?",  // 370
    "Are you sure you want to \ndelete Favorite Folder?",  // 371
    "Are you sure you want to \ndelete All Favorites?",  // 372
    "[ No Bookmark ]",  // 373
    "Add Folder",  // 374
    "Feeds URL is Correct.",  // 375
    "Can't Find RSS URL.",  // 376
    "Folder Changed.",  // 377
    "Folder Added.",  // 378
    "Can't Add Folder no more!",  // 379
    "Input Different Name.",  // 380
    "Fail Update for No Memory!",  // 381
    "Channel Viewer",  // 382
    "News Viewer",  // 383
    "Save to Depository?",  // 384
    "Deleted News Article.",  // 385
    "Saved Article to Depository.",  // 386
    "Channel Changed.",  // 387
    "Channel Added.",  // 388
    "Not Enough Memory.",  // 389
    "Can't Delete or Edit Depository.",  // 390
    "Not Exist the Folder.",  // 391
    "Not Exist the Channel.",  // 392
    "Can't Search Channel Address.",  // 393
    "Are you sure you want to clear\n",  // 394
    "All",  // 395
    "Cache",  // 396
    "Cookies",  // 397
    "History",  // 398
    "URL List",  // 399
    "Auto Complete",  // 400
    "Are you sure you want to restore \ndefaults for",  // 401
    "Home Page",  // 402
    "Display Mode",  // 403
    "Gesture Settings",  // 404
    "Feed Settings",  // 405
    "Security Settings",  // 406
    "Others",  // 407
    "All",  // 408
    "FavoriteBar Folder can't be delete!",  // 409
    "Expired day of History",  // 410
    "None",  // 411
    "One day",  // 412
    "One week",  // 413
    "One month",  // 414
    "Start with last page",  // 415
    "Enable",  // 416
    "Disable",  // 417
    "Delete",  // 418
    "Delete Done",  // 419
    "Delete All",  // 420
    "Search",  // 421
    "[ No Items... ]",  // 422
    "History View",  // 423
    "Offline Mode",  // 424
    "Online",  // 425
    "Offline",  // 426
    "Property",  // 427
    "Scroll Mode",  // 428
    "PAGE",  // 429
    "HALFPAGE",  // 430
    "LINE",  // 431
    "Save Item As",  // 432
    "Multi Window Mode",  // 433
    "Manage Tabs",  // 434
    "Save Item Box",  // 435
    "Bookmark List",  // 436
    "Save Item Box",  // 437
    "Save Item Box",  // 438
    "Sound Play",  // 439
    "Will you close \nwith input ? ",  // 440
    "More",  // 441
    "Search Result",  // 442
    "Can't delete this Item",  // 443
    "General",  // 444
    "Advanced",  // 445
    "Private Data",  // 446
    "Bookmarks",  // 447
    "Use Favorites",  // 448
    "History",  // 449
    "NewsFeeds",  // 450
    "Items",  // 451
    "Will you exit the browser?",  // 452
    "Can't create new window. Load this page on current window?",  // 453
    "Cannot Create New Browser!!\nInsufficient Memory.",  // 454
    "Back to the previous page?",  // 455
    "No Changed.",  // 456
    "RSS Download Failed.",  // 457
    "RSS Download Successed.",  // 458
    "Now Downloading...",  // 459
    "Canceled.",  // 460
    "Check RSS URL.",  // 461
    "Untitled",  // 462
    "There is a popup window.Load the page on current window?",  // 463
    "Scrap",  // 464
    "Hide Title",  // 465
    "Show Title",  // 466
    "Insufficient memory",  // 467
    "Can't create new window!",  // 468
    "Login",  // 469
    "ID",  // 470
    "Password",  // 471
    "Bookmarks",  // 472
    "History",  // 473
    "Zoom",  // 474
    "Optimized\nScreen",  // 475
    "Desktop\nScreen",  // 476
    "Manage\nTabs",  // 477
    "Search in\n Page",  // 478
    "New Folder",  // 479
    "Options",  // 480
    "Send",  // 481
    "Edit",  // 482
    "Delete",  // 483
    "Close",  // 484
    "Save",  // 485
    "Reset All",  // 486
    "Press 'Send' key to use toolbars",  // 487
    "New",  // 488
    "Edit Favorite",  // 489
    "Delete All",  // 490
    "Set as homepage",  // 491
    "Set as my media",  // 492
    "Add Favorite",  // 493
    "New Folder",  // 494
    "Send",  // 495
    "Edit Favorite",  // 496
    "Edit Folder",  // 497
    "Add Favorite",  // 498
    "New Folder",  // 499
    "New Window",  // 500
    "Close Window",  // 501
    "Add Favorite",  // 502
    "Bookmark List",  // 503
    "Scrap",  // 504
    "Favorites",  // 505
    "Add to Favorite",  // 506
    "Edit Favorite",  // 507
    "No Folder",  // 508
    "about:blank",  // 509
    "http://homepage",  // 510
    "Enter",  // 511
    "Space",  // 512
    ".com",  // 513
    "!@123",  // 514
    nullptr,  // 515
    "abc",  // 516
    "!@#",  // 517
    "Preview",  // 518
    "Favorites",  // 519
    "Scrap",  // 520
    "Search",  // 521
    "Setting",  // 522
    "MRL Home",  // 523
    "Last Page",  // 524
    "Use Current",  // 525
    "Use Favorites",  // 526
    "Assign New",  // 527
    "Initialize",  // 528
    "Encoding",  // 529
    "Browser Info",  // 530
    "Corvane™ Browser",  // 531
    "Corvane™ Browser 7.0",  // 532
    "Version 7.0",  // 533
    "Copyright (C) the Corvane developers.",  // 534
    "(C) The Corvane developers",  // 535
    "All rights reserved.",  // 536
    "CORVANE BROWSER 6.0",  // 537
    "CORVANE BROWSER 6.1",  // 538
    "http://www.",  // 539
    "Same Title Already Exist!",  // 540
    "Input Different Name.",  // 541
    "This Title can't use.",  // 542
    "This title is already in use.",  // 543
    "https",  // 544
    "KS_C_5601",  // 545
    "UTF-16",  // 546
    "UTF-8",  // 547
    "UNICODE",  // 548
    "UNICODE FFFE",  // 549
    "ASCII",  // 550
    "Script JIT Compilation",  // 551
    "Load Image",  // 552
    "Block Pop-ups",  // 553
    "Enable JavaScript",  // 554
    "Enable handheld media",  // 555
    "Enable xml stylesheet",  // 556
    "Enable Flash",  // 557
    "Auto Text Wrapping",  // 558
    "Wide Screen Mode",  // 559
    "Auto Block Fitting",  // 560
    "Auto Page Fitting",  // 561
    "Save password for sites",  // 562
    "View Saved Passwords",  // 563
    "Set Cookies",  // 564
    "Clear Cache",  // 565
    "Clear History",  // 566
    "Clear Cookies",  // 567
    "Clear URL List from WWW Page",  // 568
    "Clear Auto Complete",  // 569
    "Clear All",  // 570
    "Cookie is cleared.",  // 571
    "Cache is cleared.",  // 572
    "URL History is cleared.",  // 573
    "Homepage",  // 574
    "Search Engine",  // 575
    "Font size",  // 576
    "Character Encoding",  // 577
    "Passwords",  // 578
    "Mobile Layout",  // 579
    "Web Contents",  // 580
    "Proxy",  // 581
    "Port",  // 582
    "Recent\n-Pages",  // 583
    "Clear Cookie Now?",  // 584
    "Clear Cache Now?",  // 585
    "Clear URL History Now?",  // 586
    "All",  // 587
    "The new window can't open more than 4.",  // 588
    "Add",  // 589
    "Search",  // 590
    "Already Exist!",  // 591
    "Saved to scrap.",  // 592
    "Name is too long..",  // 593
    "Select Folder",  // 594
    "Input URL",  // 595
    "\260\241\263\252\264\331",  // 596
    "Save Changes?",  // 597
    "Clearing...",  // 598
    "Input Valid Password!",  // 599
    "Empty Current Password!",  // 600
    "Empty New Password!",  // 601
    "Edit Master Password",  // 602
    "Different password!\nPlease input again.",  // 603
    "Current Password is\r\n incorrect!",  // 604
    "Save ID & Password?",  // 605
    "Add Saved Password is\r\n Deleted.",  // 606
    "Password Empty!",  // 607
    "User ID Empty!",  // 608
    "Over max list count.\nCannot saved.",  // 609
    "User ID Exist.\nCannot Saved.",  // 610
    "Check Master Password",  // 611
    "Input Master Password",  // 612
    "Edit Master Password",  // 613
    "Set Master Password",  // 614
    "Current Password",  // 615
    "New Password",  // 616
    "Set User Master Password",  // 617
    "Re-input New Password",  // 618
    "Re-input Password",  // 619
    "Edit Password",  // 620
    "View Saved Passwords",  // 621
    "Site",  // 622
    "ID",  // 623
    "Password",  // 624
    "Browser Info",  // 625
    "Sent Successfully.",  // 626
    "<<Back",  // 627
    "Send Favorites",  // 628
    "No Item Selected.",  // 629
    "Paused file exist.",  // 630
    "Open",  // 631
    "Retry",  // 632
    "This format is not supported.",  // 633
    "Install?",  // 634
    "Open?",  // 635
    "No Download Item",  // 636
    "Open File",  // 637
    "Save File To",  // 638
    "Task Processing...",  // 639
    "Corvane Browser",  // 640
    "Use of this browser is subject to the licence that came with the device.",  // 641
    "Parts of this browser are open-source software; their notices come with the device.",  // 642
    "Root Certificates",  // 643
    "Root Certificate Info",  // 644
    "Current Certificates",  // 645
    "Current Certificate Info",  // 646
    "Recent Pages",  // 647
    "Scrapbook",  // 648
    "Downloads",  // 649
    "UNCHARSET",  // 650
    "Added to favorites",  // 651
    "Renamed to Favorites Folder",  // 652
    "Popup Blocked!",  // 653
    "Do you want to close this browser window ?",  // 654
    "Last Viewed Pages",  // 655
    "Do you want to process heavyscript ?",  // 656
    "The security protocols are not enabled",  // 657
    "Folder Title",  // 658
    "Page Title",  // 659
    "Address",  // 660
    "Never for this website",  // 661
    "ID Not Save",  // 662
    "Password Not Save",  // 663
    "[Excepted Site] ",  // 664
    nullptr,  // 665
    "Gesture Settings",  // 666
    "Feed Settings",  // 667
    "Manage Memory",  // 668
    "Security Settings",  // 669
    "Feed Settings",  // 670
    "Check for update",  // 671
    "Maximum feed items",  // 672
    "Manuall",  // 673
    "Every 1 day",  // 674
    "Every 1 week",  // 675
    "Automatic",  // 676
    "Manual",  // 677
    "Search in web for ",  // 678
    "Restore Default",  // 679
    "User Agent",  // 680
    "Open blocked pop-up",  // 681
    "Press and drag screen to scrap",  // 682
    "Search in\nPage",  // 683
    "No Folder",  // 684
    "Cannot create new window anymore.",  // 685
    "Cannot add this page to favorite.",  // 686
    "Exceed Max Scrap Count.\n Cannot Scrap More",  // 687
    "Network Connection Lost.",  // 688
    "Network Unavailable, Retry Later.",  // 689
    "January",  // 690
    "February",  // 691
    "March",  // 692
    "April",  // 693
    "May",  // 694
    "June",  // 695
    "July",  // 696
    "August",  // 697
    "September",  // 698
    "October",  // 699
    "November",  // 700
    "December",  // 701
    "Sunday",  // 702
    "Monday",  // 703
    "Tuesday",  // 704
    "Wednesday",  // 705
    "Thursday",  // 706
    "Friday",  // 707
    "Saturday",  // 708
    "Accept Cookies",  // 709
    "Auto Complete",  // 710
    "Send Referrer",  // 711
    "Enable Authentication Caching",  // 712
    "Enable SSL 3.0",  // 713
    "Enable SSL 2.0",  // 714
    "Enable TLS 1.0",  // 715
    "Root Certificates",  // 716
    "Current Certificate",  // 717
    "Display mode",  // 718
    "Others",  // 719
    "All",  // 720
    "User Defined",  // 721
    "MRL(default)",  // 722
    "IE",  // 723
    "FireFox",  // 724
    "iPhone Safari",  // 725
    "Safari3.1",  // 726
    "Safari4.0",  // 727
    "Android Webkit",  // 728
    "Obigo Q7",  // 729
    "Mozilla/5.0 (BREW; U; BREW 3.1.5; en) AppleWebKit/525.26 (KHTML, like Gecko) Corvane/7.0 Safari/525.26 480X800 Zeq TR48200",  // 730
    "Mozilla/5.0 (BREW; U; BREW 3.1.5; en) AppleWebKit/525.26 (KHTML, like Gecko) Corvane/7.0 Safari/525.26 800X480 Zeq TR48200",  // 731
    "Mozilla/5.0 (compatible; MSIE 7.0; Windows NT 6.0; en-US)",  // 732
    "Mozilla/5.0 (Windows; U; Windows NT 6.1; en-US; rv:1.9.1) Gecko/20090612 Firefox/3.5",  // 733
    "Mozilla/5.0 (iPhone; U; CPU like Mac OS X; en) AppleWebKit/420+ (KHTML, like Gecko) Version/3.0 Mobile/1C28 Safari/419.3",  // 734
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/525.26 (KHTML, like Gecko) Version/3.1 Safari/525.26",  // 735
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/530.17 (KHTML, like Gecko) Version/4.0 Safari/530.17",  // 736
    "Mozilla/5.0 (Linux; U; Android 1.5; en-us; generic Build/CUPCAKE) AppleWebKit/528.5+ (KHTML, like Gecko) Version/3.1.2 Mobile Safari/525.20.1",  // 737
    "Mozilla/5.0 (compatible; U; Windows NT 5.1; en) Gecko/20061206 Firefox/1.5.0.9",  // 738
    "This session was not established using a secure connection.",  // 739
    "Version",  // 740
    "Serial Number",  // 741
    "Signature Algorithm",  // 742
    "Issuer",  // 743
    "Start Date",  // 744
    "Expiration Date",  // 745
    "Subject",  // 746
    "Public Key",  // 747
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
    "This page has too big content to be displayed.",  // 893
    "File Not Supported.",  // 894
};

}  // namespace

// Turns a text id into a pointer by one array access, with no search and no copy, so the cost is
// the same for each id. The result points at a string literal, which lives as long as the program:
// the caller must neither free it nor write to it. The bytes are passed on as the table holds
// them, with no trimming and no change of encoding, so the leading space of text 368 and the line
// break that ends text 394 reach the caller. The result is never null, so it can go straight to
// code that reads up to the ending zero.
const char* ui_GetEnglishText(uint32_t id) {
  // This test must come before the table is read, since an index past the end of the array would
  // be undefined behaviour. The array has 895 entries, 0 to 894, so id 894 passes and reads the
  // last entry, while id 895 gets the empty text. No lower test is needed because the id is
  // unsigned: a caller's -1 arrives as 4294967295 and is caught here too. The limit, the array
  // size and UI_TEXT_LAST_ID_ENGLISH in the header state the same range, so a text added at the
  // end means changing all three together.
  if (id > 894) return "";
  // The position in the array is the id; the numbers behind the entries are only comments. An
  // entry put in or taken out in the middle would shift each later text by one: without the null
  // at 279, for instance, id 284 would give "None" instead of "Right-Down Guesture". A text that
  // is dropped therefore leaves a null in its place. Equal wordings under several ids, such as
  // "None" at 260 and 263, are separate entries, because another language may word them
  // differently: the Spanish table has "Ninguna" for 260 and "Ninguno" for 263.
  const char* text = kTexts[id];
  // An id within the range can still have no text: 0, 279 to 283, 515 and 665 are null here.
  // Without this test those ids would hand a null pointer to the caller. Id 279, for example,
  // passes the range test, reads null and ends as the empty text, while id 13 reads "Yes" and
  // returns that pointer unchanged. The caller gets the same answer for a gap as for an id above
  // 894 and can't tell the two apart. The test looks at the pointer only, not at what the text
  // contains.
  return text ? text : "";
}
