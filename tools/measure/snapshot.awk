# Writes a snapshot document with `items` feed items spread over the four sections, one
# metric, and unread flags and optional texts on some items:
#   awk -v items=100000 -f tools/measure/snapshot.awk > snapshot.json
BEGIN {
    printf "{\"owner_name\":\"Measure\",\"headline\":\"%d items\",\"metrics\":[", items
    printf "{\"id\":\"m\",\"label\":\"Items\",\"value\":\"%d\"}],\"items\":[", items
    split("Status Locations Devices Activity", s, " ")
    for (i = 0; i < items; i++)
        printf "%s{\"id\":\"i%d\",\"section\":\"%s\",\"title\":\"Item %d\",\"subtitle\":\"Subtitle of item %d\",\"meta\":\"%dm ago\",\"unread\":%s}",
            (i ? "," : ""), i, s[i % 4 + 1], i, i, i % 60, (i % 3 ? "false" : "true")
    printf "]}"
}
