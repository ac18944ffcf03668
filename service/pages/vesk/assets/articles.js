// The editorial columns: short articles, each about one album of the catalogue.
window.veskArticles = [
  { id: 1, albumId: 1004, title: '四把琴与一间木屋', author: '编辑部',
    text: 'Lumen Quartet 在海边的木屋里录下了《Salt and Cedar》。24bit/192kHz 的录音保留了琴弓擦过琴弦的每一丝细节，适合在安静的夜里用耳机聆听。' },
  { id: 2, albumId: 1002, title: '夜航：写给城市的失眠者', author: '林晓',
    text: '《夜航 Night Voyage》是一组为弦乐和合成器而作的组曲。从启程到归港，旋律在两个八度之间游走，像一条夜里的航线。' },
  { id: 3, albumId: 1003, title: '把旋律折成纸', author: 'Mara Okafor',
    text: '《Paper Orchestra》的每一首都从一个很小的动机出发，像折纸一样一层层展开。建议从 Origami 开始听。' }
];
