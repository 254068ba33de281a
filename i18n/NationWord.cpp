/*
 * Holds ready-made player messages, such as quit questions, connection notices and purchase
 * results, as compiled-in constants with sixteen translations each, and answers one by message
 * number and language position. Each table is a constant array whose slots follow one shared
 * language order. The single look-up function checks the language position, maps the message
 * number to a table and returns the text in that slot. Nothing is loaded, formatted or changed at
 * run time, so there is no set-up call to make first, and the csv tables play no part. A number or
 * position without a text is answered with a null pointer rather than a fallback language.
 */
#include "i18n/NationWord.h"

#include <array>

namespace {

using NationTexts = std::array<const char*, kNationWordLanguageCount>;

// The position in the list is the language, and every table keeps this order: English, Korean,
// Japanese, Traditional Chinese, Spanish, Russian, Portuguese, German, French, Simplified Chinese,
// Italian, Thai, Indonesian, Vietnamese, Hindi, Turkish. It is not the eLanguage numbering:
// eLanguage_German is 4, while position 4 here is Spanish and German is at 7. Dropping an entry,
// or the comma between two entries, shifts every later language by one and still compiles, leaving
// a null pointer in the last slot.
constexpr NationTexts k_exit = {
    "Would you like to\nquit the game?",
    "게임을 종료 하시겠습니까?",
    "ゲームを終了しますか。",
    "要結束遊戲嗎？",
    "¿Estás seguro de que\n quiere cerrar el juego?",
    "Вы уверены, что хотите\n закрыть игру?",
    "Tem certeza de que deseja\n fechar o jogo?",
    "Bist du sicher, dass du das\n Spiel schließen willst?",
    "Voulez-vous\nfermer le jeu ?",
    "要结束游戏吗？",
    "Vuoi chiudere il gioco?",
    "คุณต้องการปิดเกมหรือไม่?",
    "Apakah Anda yakin ingin\nmeninggalkan game ini?",
    "Bạn có muốn kết thúc\ntrò chơi không?",
    "क्या आप चाहते है अपना खेल\nबंद करना निश्चत करे?",
    "Oyunu kapatmak\nistediğinizden emin misiniz?",
};
// No entry holds a line break, so a narrow box has to wrap these sentences itself, unlike the
// dialog questions, whose breaks are placed by hand.
constexpr NationTexts k_PackageGuide = {
    "Get items with special prices.",
    "특별한 가격으로 아이템을 구매해 보세요.",
    "特別価格でアイテムを取得します。",
    "獲得特殊價格的商品。",
    "Obtener los artículos con precios especiales.",
    "Получить элементы со специальными ценами.",
    "Obtenha itens com preços especiais.",
    "Erhalten Sie Artikel mit Sonderpreisen .",
    "Obtenez des produits avec des prix spéciaux.",
    "获得特殊价格的商品。",
    "Ottenere articoli con prezzi speciali.",
    "ได้รับสินค้าที่มีราคาพิเศษ",
    "Dapatkan item dengan harga khusus.",
    "Nhận hàng với giá đặc biệt.",
    "विशेष कीमतों के साथ आइटम प्राप्त करें।",
    "özel fiyatlarla ürün almak.",
};
constexpr NationTexts k_networkError = {
    "You must be connected/nto a network./nPlease check your wifi/nnetwork connection status.",
    "네트워크 연결이 필요합니다./n 무선 및 네트워크 연결/n설정을 확인 하세요.",
    "ネットワーク接続が必要です。/nワイヤレス及びネットワーク/n接続設定を確認してください。",
    "需在連線的狀態下才可執行。/n請確認您的網路連接狀態。\t",
    "Debe estar conectado a la red./n Por favor, compruebe el estado/nde la conexión de su red wifi.",
    "Вы должны быть подключены к сети./n Проверьте статус соединения/nВашей сети wifi.",
    "Você deve estar conectado a uma rede./nPor favor, verifique o estado de/nwi-fi da conexão de rede.",
    "Du must mit einem Netzwerk verbunden sein./nBitte prüfe deinen/nWLAN Verbindungsstatus.",
    "Vous devez être connecté/n à un réseau./nVérifiez l'état de votre/nconnexion réseau Wi-fi.",
    "需在连线的状态下才可执行。/n请确认您的网路连接状态。",
    "Devi connetterti alla rete./nPer favore, controlla/nlo stato della tua rete wifi.",
    "กรุณาเชื่อมต่อกับเครือข่าย/nตรวจสอบสถานะการเชื่อมต่อ/nwifi",
    "Anda harus terhubung ke jaringan./nSilakan periksa status/nkoneksi jaringan wifimu.",
    "Bạn phải kết nối mạng./nHãy kiểm tra lại kết/nnối mạng không dây.",
    "अपने तंत्र को जोड़े./nकृपया जांचले अपने वाई/nफाई तंत्र जोड़े होने की स्थिति.",
    "Bir ağa bağlı olmanız gerekiyor./nLütfen wifi ağ bağlantı/ndurumunu kontol edin.",
};
// The English entry speaks of processing while the other languages speak of connecting, so the
// message fits a wait for a connection rather than just any delay.
constexpr NationTexts k_enemyWaiting = {
    "Processing, please wait …",
    "연결중 입니다. 잠시만 기다려 주세요.",
    "接続中です。しばらくお待ちください。",
    "正在連接，請稍候。",
    "Conectando. Por favor, espere.",
    "Соединяется. Пожалуйста, подождите.",
    "Conectando. Por favor, aguarde.",
    "Verbindet.. Bitte warten.",
    "Connexion, patientez.",
    "正在连接，请稍候。",
    "Connessione. Attendi.",
    "กำลังเชื่อมต่อ/กรุณารอสักครู่",
    "Menghubungkan. Silahkan tunggu.",
    "Đang kết nối. Vui lòng chờ đợi.",
    "कृपया प्रतीक्षा करे जोड़ा जा रहा है",
    "Bağlanıyor. Lütfen bekleyin",
};
// Two message numbers, 7 and 10, share this table, so an edit changes both. The text announces a
// return to the main menu, but the look-up merely hands out the words; the move itself is up to
// the caller.
constexpr NationTexts k_enemyExit = {
    "Opponent connection lost.\nProceeding to main menu.",
    "상대편 접속이 끊겼습니다.\n메인메뉴로 이동합니다.",
    "相手の接続が中断されました。\nメインメニューへ戻ります。",
    "由於對手掉線，將返回主頁。",
    "El oponente perdió la conexión.\nRedirigiendo al menú principal.",
    "Потеряно соединение\nс соперником.\nПереход в главное меню.",
    "Conexão de adversário perdido.\nProsseguindo para\no menu principal.",
    "Verbindung zum\nMitspieler Verloren.\nZurück zum Hauptmenü.",
    "Connexion de l'adversaire perdue.\nEnvoi au menu principal.",
    "由于对手掉线，将返回主页。",
    "La connessione\ndell'avversario è stata persa.\nVai al menu principale.",
    "การเชื่อมต่อกับฝ่ายตรงข้าม\nถูกตัดขาดกำลังไปที่เมนูหลัก",
    "Koneksi lawan putus.\nLanjutkan ke menu utama.",
    "Đối thử đã ngắt kết nối.\nDi chuyển đến Menu chính.",
    "विपक्षी से संपर्क टूट गया.\nप्रमुख मेनू पर जाये",
    "Rakip bağlantısı kayboldu.\nAna menüye gidiliyor.",
};
// The friend stays unnamed because the texts carry no placeholder and the look-up returns them
// exactly as written.
constexpr NationTexts k_multiInvited = {
    "Your friend invited\nyou to multiplay.\nDo you agree?",
    "친구가 멀티플레이에\n초대하였습니다.\n수락하시겠습니까?",
    "友達からマルチプレに\n招待されました.",
    "收到好友邀請，\n是否接受？",
    "Tu amigo te\ninvita a Multiplay.\n¿Estás de acuerdo?",
    "Ваш друг пригласил\nвас на Multiplay.\nВы согласны?",
    "Seu amigo o\nconvidou para multiplay.\nVocê concorda?",
    "Ihr Freund Sie eingeladen Multi.\nSind Sie einverstanden?",
    "Votre ami vous\na invité à multiplay.\nÊtes-vous d'accord?",
    "收到好友邀请，\n是否接受？\t",
    "Un tuo amico ti ha invitato a\ngiocare in modalità multigiocatore.\nAccetti?",
    "เพื่อนชวนเข้าร่วมเล่น\nผู้เล่นหลายคนเห็นด้วยหรือไม่?",
    "Temanmu mengundang\nuntuk beragam permainan.\nApa kamu setuju?",
    "Bạn của bạn đã mời\nbạn cùng chơi.\nBạn có đồng ý không?",
    "आपका दोस्त चाहता है\nआपके साथ खेलना.\nक्या आप सहमत है?",
    "Arkadaşınız sizi çok\nkişili oyuna davet etti.\nKabul ediyor musunuz?",
};
// The number of lines differs by language: Korean takes two, English three and Japanese four. A
// box for this text needs room for four lines, not for what the English entry takes.
constexpr NationTexts k_review = {
    "Did you enjoy the game?\nPlease review if you\nliked the game",
    "재미있게 즐기셨나요?\n재미있었다면 평가 부탁드려요",
    "楽しくプレイしてい\nただけましたでしょうか？\nもしよろしければ、\n評価お願い致します。",
    "玩得還開心嗎？\n喜歡這個遊戲的話，\n就去幫我們評個分吧！",
    "¿Ha disfrutado del juego?\nPor favor, evalúelo\nsi le ha gustado",
    "Понравилась игра?\nОцените игру,\nесли понравилось.",
    "Divertiu o jogo? Por favor,\ncomente se você\ngostou do jogo.",
    "Gefällt dir das Spiel?\nBitte bewerte kurz,\nwenn dir das Spiel gefiel.",
    "Avez-vous aimé le jeu?\nMerci de nous noter\nsi vous avez aimé le jeu.",
    "玩得还开心吗？\n喜欢这个游戏的话，\n就去帮我们评个分吧！",
    "Ti è piaciuto il gioco?\nLascia una recensione\nse ti è piaciuto.",
    "สนุกกับเกมหรือไม่?\nโปรดให้คะแนนเรา\nถ้าคุณชอบเกม",
    "Apakah Anda\nmenikmati permainan?\nSilahkan lihat jika\nAnda menyukai permainan",
    "Bạn có thích trò chơi không?\nVui lòng để lại đánh\ngiá nếu bạn thích.",
    "क्या अपने खेल का आनंद लिया?\nकृपया अगर अच्छा लगा\nतो समीक्षा करे",
    "Oyunda eğlendiniz mi?\nEğer oyunu beğendiyseniz\nlütfen değerlendirme yapın.",
};
constexpr NationTexts k_rematch = {
    "Challenger is requesting another chance.",
    "상대가 재도전을 요청하였습니다.",
    "相手が再挑戦をして来ました",
    "對手來重新挑戰",
    "retador pide otra oportunidad.",
    "противник просит еще один шанс.",
    "challenger pede outra chance.",
    "Herausforderer fordert ein anderes Spiel.",
    "challenger demande une autre chance.",
    "被对手再挑战。",
    "L'avversario è stato ri-sfida.",
    "ฝ่ายตรงข้ามเป็นอีกครั้งที่ท้าทาย",
    "Lawan itu kembali tantangan.",
    "Các đối thủ đã được tái thách thức.",
    "प्रतिद्वंद्वी फिर से चुनौती थी।",
    "Rakibin yeniden meydan oldu.",
};
// The plain question about giving up, shared by message numbers 14 and 15. The next two tables ask
// the same but also name what follows, a restart or a new game, so the three are not
// interchangeable.
constexpr NationTexts k_giveupNowGame = {
    "Do you want to\nforfeit the game?",
    "게임을 포기하시겠습니까?",
    "ゲームを終了しますか。",
    "要放棄遊戲嗎？",
    "¿Quieres abandonar el juego?",
    "Хотите закончить игру?",
    "Deseja perder o jogo?",
    "Willst du das Spiel\nwirklich aufgeben?",
    "Voulez-vous abandonne\nla partie ?",
    "要放弃游戏吗？",
    "Vuoi abbandonare il gioco?",
    "ต้องการยกเลิกเกมนี้\nหรือไม่?",
    "Apakah anda ingin\nkehilangan permainan?",
    "Bạn có muốn từ bỏ\ntrò chơi không?",
    "क्या आप खेल के अधिकार\nखो देना चाहते है?",
    "Hükmen kaybetmek\nistiyor musun?",
};
constexpr NationTexts k_giveupRetry = {
    "Do you want to forfeit\nand restart the game?",
    "게임을 포기하고\n재시작하시겠습니까?",
    "ゲームを終了し、\nリスタートしますか。",
    "要放棄遊戲重新開始嗎？",
    "¿Quieres abandonar\ny reiniciar el juego?",
    "Хотите закончить игру\nи начать заново?",
    "Deseja perder e\nreiniciar o jogo?",
    "Möchtest du aufgeben\nund das Spiel neustarten?",
    "Voulez-vous abandonner\net redémarrer le jeu ?",
    "要放弃游戏重新开始吗？",
    "Vuoi abbandonare\nil gioco e ricominciare?",
    "ต้องการยกเลิกเกมนี้\nและเริ่มเกมใหม่หรือไม่?",
    "Apakah anda ingin kehilangan\ndan memulai lagi permainan?",
    "Bạn có muốn từ bỏ và bắt\nđầu lại trò chơi không?",
    "क्या आप खेल के अधिकार खो देना\nऔर फिर से स्थापित करना चाहते है?",
    "Oyunu hükmen kaybedip\nyeniden başlatmak istiyor musun?",
};
constexpr NationTexts k_giveupNewGame = {
    "Do you want to\nforfeit and new game?",
    "게임을 포기하고\n새로 시작 하시겠습니까?",
    "ゲームを終了し、\n新スタートしますか。",
    "確定要放棄遊戲，\n重新開始嗎？",
    "¿Quieres perder\ny nuevo juego?",
    "Вы хотите,\nчтобы лишиться и новая игра?",
    "Você quer\nperder e novo jogo?",
    "Möchten Sie\nverfällt und neues Spiel?",
    "Voulez-vous\nannulés et nouveau jeu?",
    "确定要放弃游戏，\n重新开始吗？",
    "Vuoi rinunciare\ne nuovo gioco?",
    "คุณต้องการที่จะสูญเสี\nยและเกมใหม่หรือไม่?",
    "Apakah Anda ingin\nkehilangan dan permainan baru?",
    "Bạn có muốn để\nmất và trò chơi mới?",
    "आप अर्थदंड और नए\nखेल के लिए करना चाहते हैं?",
    "Eğer ceza ve yeni\noyun istiyor musunuz?",
};
// Laid out four to a row but still indexed as one flat list, left to right and then down. Position
// 9, Simplified Chinese, is therefore the second entry of the third row. Re-wrapping the rows is
// harmless as long as the sequence stays the same.
constexpr NationTexts k_NotEnoughGold = {
    "Not enough gold.",         "골드가 부족합니다.",   "ゴールドが足りません。",  "金幣不足。",
    "No tiene suficiente oro.", "Недостаточно золота.", "Ouro não é suficiente.",  "Nicht genügend Gold.",
    "Pas assez d'or.",          "金币不足。",           "Non hai abbastanza oro.", "ทองไม่พอ",
    "Tidak cukup emas.",        "Không đủ vàng.",       "पर्याप्त सोना नहीं.",        "yeterli altın.",
};
constexpr NationTexts k_PurchaseSuccess = {
    "Purchase Success",
    "구매성공.",
    "購入成功",
    "購買成功",
    "Éxito en la adquisición",
    "Покупка удалась",
    "Compras com sucesso",
    "Kauf erfolgreich",
    "Succès de l'achat",
    "购买成功",
    "Compra successo",
    "การซื้อประสบผลสำเร็จ",
    "Pembelian Berhasil",
    "Mua thành công",
    "खरीद सफलता",
    "satın alma başarılı",
};
// Two entries to a row here, read across before down: position 7, German, is the second entry of
// the fourth row. The count of three lines is part of the wording in every language, so a change
// to that number in the game means editing all sixteen texts.
constexpr NationTexts k_Remove3Line = {
    "Remove 3 lines",     "아래 3줄을 제거 합니다.",
    "3行を削除します",    "删除3行",
    "Eliminar 3 líneas",  "Удалить 3 строки",
    "Remova 3 linhas",    "3 Zeilen entfernen",
    "Supprimer 3 lignes", "删除3行",
    "Rimuovere 3 righe",  "ลบ 3 บรรทัด",
    "Hapus 3 baris",      "Xóa 3 dòng",
    "3 लाइनों को निकालें",   "3 satır kaldır",
};
constexpr NationTexts k_FreeFulladView = {
    "Watch video and receive\nextra rewards",
    "동영상 보고\n추가 보상 받기",
    "動画視聴後、\n追加報酬獲得",
    "觀看影片，\n領取追加獎勵",
    "Ve el video y recibe\nrecompensas extras",
    "Посмотрите ролик и получите\nдополнительные награды",
    "Assista ao vídeo e receba\nrecompensas extras",
    "Video ansehen und\nExtra-Belohnungen erhalten",
    "Regardez une vidéo pour obtenir\ndes récompenses supplémentaires",
    "看视频获取追加奖励",
    "Guarda i video\ne ricevi extra premi",
    "ดูวิดีโอและรับรางวัลเพิ่มเติม",
    "Tonton video dan\ndapatkan hadiah tambahan",
    "Xem các video và\nnhận thêm phần thưởng",
    "वीडियो देखें और\nअतिरिक्त पुरस्कार प्राप्त करें",
    "Video izle ve\nekstra ödül al",
};

}  // namespace

// The result points at a string literal, which lives as long as the program, so the caller may
// keep the pointer but must not free it or write through it. Callers have to test for null before
// building a string or label from it.
const char* getNationWordText(int word, int languageIndex) {
    // Checked before the message number, so a bad position gives null whatever the word is. The
    // indexing at the end does no range check of its own, and a negative value would turn into a
    // huge unsigned index there. The count itself is already out of range, since positions start
    // at 0.
    if (languageIndex < 0 || languageIndex >= kNationWordLanguageCount) return nullptr;
    // Points at the chosen table instead of copying its array. Every case that reaches the end of
    // the switch has set it, and the default returns early, so a new case must assign it before
    // its break or the final line would dereference null.
    const NationTexts* texts = nullptr;
    switch (word) {
        case 0:
            texts = &k_exit;
            break;
        // The numbers are not consecutive: 1 and 2 have no text and end in the default, as do 6, 8
        // and 9. They are values that callers pass in, so closing the gaps by renumbering would
        // give existing calls a different message.
        case 3:
            texts = &k_PackageGuide;
            break;
        case 4:
            texts = &k_networkError;
            break;
        case 5:
            texts = &k_enemyWaiting;
            break;
        case 7:
        // Falls together with 7 on purpose of sharing one text; giving either number its own
        // wording needs a separate table and its own break.
        case 10:
            texts = &k_enemyExit;
            break;
        case 11:
            texts = &k_multiInvited;
            break;
        case 12:
            texts = &k_review;
            break;
        case 13:
            texts = &k_rematch;
            break;
        case 14:
        case 15:
            texts = &k_giveupNowGame;
            break;
        case 16:
            texts = &k_giveupRetry;
            break;
        case 17:
            texts = &k_giveupNewGame;
            break;
        case 18:
            texts = &k_NotEnoughGold;
            break;
        case 19:
            texts = &k_PurchaseSuccess;
            break;
        case 20:
            texts = &k_Remove3Line;
            break;
        case 21:
            texts = &k_FreeFulladView;
            break;
        // Negative numbers, the gaps and anything above 21 arrive here. A newly added table stays
        // unreachable until it has a case above.
        default:
            return nullptr;
    }
    // For word 18 and position 7 this reads the eighth entry of k_NotEnoughGold, "Nicht genügend
    // Gold.". A slot without an initializer would come back as null too, so null does not prove
    // that the number was unknown.
    return (*texts)[languageIndex];
}
